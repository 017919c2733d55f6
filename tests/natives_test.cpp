// Native wrappers: the exact 64-bit slots pushed and the results decoded, against a recording host.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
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
