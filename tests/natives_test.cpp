// Native wrappers: the exact 64-bit slots pushed and the results decoded, against a recording host.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "host/host.h"
#include "host/natives.h"

namespace {
struct Recorded {
  std::uint64_t hash = 0;
  std::vector<std::uint64_t> slots;
};
std::vector<Recorded> calls;
std::uint64_t nextResult = 0;
std::uint64_t resultSlot = 0;
std::int32_t outWidth = 0, outHeight = 0; // what GET_SCREEN_RESOLUTION writes

std::uint64_t addressOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
std::uint64_t floatSlot(float f) { return std::bit_cast<std::uint32_t>(f); }
} // namespace

extern "C" {
void nativeInit(std::uint64_t hash) { calls.push_back({hash, {}}); }
void nativePush64(std::uint64_t slot) { calls.back().slots.push_back(slot); }
std::uint64_t* nativeCall() {
  if (calls.back().hash == 0x888D57E407E63624) { // writes through the two out-parameters
    std::memcpy(reinterpret_cast<void*>(calls.back().slots[0]), &outWidth, 4);
    std::memcpy(reinterpret_cast<void*>(calls.back().slots[1]), &outHeight, 4);
  }
  resultSlot = nextResult;
  return &resultSlot;
}
}

class NativesTest : public ::testing::Test {
protected:
  void SetUp() override {
    calls.clear();
    nextResult = 0;
  }
};

TEST_F(NativesTest, PushesSlotsLowHalfFirstWithNoSignExtension) {
  static const char effect[] = "RaceTurbo";
  static const char sound[] = "FocusOut";
  static const char set[] = "HintCamSounds";
  struct Case {
    void (*call)();
    std::uint64_t hash;
    std::vector<std::uint64_t> slots;
  };
  const Case cases[] = {
      {[] { PLAY_SOUND_FRONTEND(-1, sound, set, false); },
       0x67C540AA08E4A6F5,
       {0x00000000FFFFFFFFull, addressOf(sound), addressOf(set), 0}},
      {[] { GET_VEHICLE_PED_IS_USING(-7); }, 0x6094AD011A2EA87D, {0x00000000FFFFFFF9ull}},
      {[] { SET_VEHICLE_FORWARD_SPEED(1234, 20.4f); },
       0xAB54A438726D25D5,
       {1234, floatSlot(20.4f)}},
      {[] { SET_VEHICLE_FORWARD_SPEED(7, -1.5f); }, 0xAB54A438726D25D5, {7, 0xBFC00000ull}},
      {[] { ANIMPOSTFX_PLAY(effect, 0, false); }, 0x2206BF9A37B7F724, {addressOf(effect), 0, 0}},
      {[] { DISABLE_CONTROL_ACTION(0, 77, true); }, 0xFE99B66D079CF6BC, {0, 77, 1}},
      {[] { DRAW_RECT(0.5f, 0.25f, 0.1f, 0.02f, 0, 255, 1, 255); },
       0x3A618A217E5154F0,
       {floatSlot(0.5f), floatSlot(0.25f), floatSlot(0.1f), floatSlot(0.02f), 0, 255, 1, 255}},
      {[] { SET_TEXT_EDGE(1, 0, 0, 0, 205); }, 0x441603240D202FA6, {1, 0, 0, 0, 205}},
      {[] { PLAYER_PED_ID(); }, 0xD80958FC74E988A6, {}},
  };
  for (const Case& c : cases) {
    calls.clear();
    c.call();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].hash, c.hash);
    EXPECT_EQ(calls[0].slots, c.slots) << std::hex << c.hash;
  }
}

TEST_F(NativesTest, DecodesResultsFromTheFirstFourBytes) {
  nextResult = 0xDEADBEEF'FFFFFFFEull; // garbage above the low word is ignored
  EXPECT_EQ(PLAYER_PED_ID(), -2);
  nextResult = 0xFFFFFFFF'00000000ull; // only the high half set: false
  EXPECT_FALSE(IS_PLAYER_DEAD(1));
  nextResult = 0x00000000'00000100ull; // any nonzero low word is true
  EXPECT_TRUE(DOES_ENTITY_EXIST(1));
  nextResult = 0x12345678'00000000ull | std::bit_cast<std::uint32_t>(20.4f);
  EXPECT_EQ(GET_ENTITY_SPEED(5), 20.4f);
  nextResult = std::bit_cast<std::uint32_t>(-0.0f);
  EXPECT_TRUE(std::signbit(GET_RENDERED_CHARACTER_HEIGHT(0.5f, 0)));
}

TEST_F(NativesTest, StringsAndOutParametersGoAsFullAddresses) {
  outWidth = 1920;
  outHeight = 1080;
  std::int32_t width = 0, height = 0;
  GET_SCREEN_RESOLUTION(&width, &height);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].slots, (std::vector<std::uint64_t>{addressOf(&width), addressOf(&height)}));
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);

  const char* label = "STRING";
  BEGIN_TEXT_COMMAND_DISPLAY_TEXT(label);
  EXPECT_EQ(calls[1].slots, std::vector<std::uint64_t>{addressOf(label)});
}

// Every argument reaches its own slot, in order: each wrapper called with values all different,
// so an argument dropped, swapped or fixed shows (the plug-in itself passes many zeros).
TEST_F(NativesTest, EveryArgumentGoesToItsOwnSlotInOrder) {
  static const char text[] = "x";
  const struct {
    const char* name;
    void (*call)();
    std::vector<std::uint64_t> slots;
  } cases[] = {
      {"IS_PED_IN_VEHICLE", [] { IS_PED_IN_VEHICLE(1, 2, true); }, {1, 2, 1}},
      {"SET_VEHICLE_FORWARD_SPEED", [] { SET_VEHICLE_FORWARD_SPEED(3, 4.5f); },
       {3, floatSlot(4.5f)}},
      {"IS_CONTROL_PRESSED", [] { IS_CONTROL_PRESSED(5, 6); }, {5, 6}},
      {"DISABLE_CONTROL_ACTION", [] { DISABLE_CONTROL_ACTION(7, 8, true); }, {7, 8, 1}},
      {"ANIMPOSTFX_PLAY", [] { ANIMPOSTFX_PLAY(text, 9, true); }, {addressOf(text), 9, 1}},
      {"SET_TEXT_SCALE", [] { SET_TEXT_SCALE(0.25f, 0.75f); }, {floatSlot(0.25f), floatSlot(0.75f)}},
      {"SET_TEXT_COLOUR", [] { SET_TEXT_COLOUR(10, 11, 12, 13); }, {10, 11, 12, 13}},
      {"SET_TEXT_WRAP", [] { SET_TEXT_WRAP(0.125f, 0.875f); },
       {floatSlot(0.125f), floatSlot(0.875f)}},
      {"SET_TEXT_DROPSHADOW", [] { SET_TEXT_DROPSHADOW(14, 15, 16, 17, 18); },
       {14, 15, 16, 17, 18}},
      {"SET_TEXT_EDGE", [] { SET_TEXT_EDGE(19, 20, 21, 22, 23); }, {19, 20, 21, 22, 23}},
      {"END_TEXT_COMMAND_DISPLAY_TEXT", [] { END_TEXT_COMMAND_DISPLAY_TEXT(0.5f, 0.625f); },
       {floatSlot(0.5f), floatSlot(0.625f)}},
      {"END_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING",
       [] { END_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING(0.375f, 0.0625f); },
       {floatSlot(0.375f), floatSlot(0.0625f)}},
      {"GET_RENDERED_CHARACTER_HEIGHT", [] { GET_RENDERED_CHARACTER_HEIGHT(1.5f, 24); },
       {floatSlot(1.5f), 24}},
      {"DRAW_RECT", [] { DRAW_RECT(0.1f, 0.2f, 0.3f, 0.4f, 25, 26, 27, 28); },
       {floatSlot(0.1f), floatSlot(0.2f), floatSlot(0.3f), floatSlot(0.4f), 25, 26, 27, 28}},
      {"END_TEXT_COMMAND_THEFEED_POST_TICKER",
       [] { END_TEXT_COMMAND_THEFEED_POST_TICKER(true, false); }, {1, 0}},
  };
  for (const auto& c : cases) {
    calls.clear();
    c.call();
    ASSERT_EQ(calls.size(), 1u) << c.name;
    EXPECT_EQ(calls[0].slots, c.slots) << c.name;
  }
}

namespace {
// A value of each parameter type: zero, or somewhere to write for an out-parameter.
template <class T> T anyArgument() {
  if constexpr (std::is_same_v<T, std::int32_t*>) {
    static std::int32_t written;
    return &written;
  } else {
    return T{};
  }
}
template <class Result, class... Args> void callWithAnyArguments(Result (*wrapper)(Args...)) {
  wrapper(anyArgument<Args>()...);
}
} // namespace

// Each wrapper makes one call, to its own native, with a slot for every argument.
TEST_F(NativesTest, EveryWrapperCallsItsOwnNativeOnce) {
#define QUILLON_CHECK_WRAPPER(native, code, Result, params)                                        \
  calls.clear();                                                                                   \
  callWithAnyArguments(&native);                                                                   \
  ASSERT_EQ(calls.size(), 1u) << #native;                                                          \
  EXPECT_EQ(calls[0].hash, code) << #native;                                                       \
  EXPECT_EQ(static_cast<int>(calls[0].slots.size()), nativeInfo(Native::native).argCount())        \
      << #native;
  QUILLON_NATIVES(QUILLON_CHECK_WRAPPER)
#undef QUILLON_CHECK_WRAPPER
}
