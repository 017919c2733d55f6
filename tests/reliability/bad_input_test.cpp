// Bad input, one test per kind, each with the behaviour it gets: settings files, keyboard
// messages and game answers that no one should send, and the plug-in's rules hold throughout.
#include <dlfcn.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <ostream>
#include <random>

#include "plugin/keyboard.h"
#include "reliability_fixture.h"
#include "settings/settings.h"

namespace {

// Removes quillon.ini just before the given read (0 = the first) the plug-in makes; -1 never.
int removeIniBeforeRead = -1;

} // namespace

// Stands between the plug-in and the host's reader (this executable exports it, so the loaded
// plug-in binds to it first), to take the file away between the probe and the read.
extern "C" std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                                  const char* defaultValue, char* buffer,
                                                  std::uint32_t size, const char* path) {
  using Reader =
      std::uint32_t (*)(const char*, const char*, const char*, char*, std::uint32_t, const char*);
  static const auto hostReader =
      reinterpret_cast<Reader>(dlsym(RTLD_NEXT, "GetPrivateProfileStringA"));
  if (removeIniBeforeRead >= 0 && removeIniBeforeRead-- == 0)
    std::filesystem::remove("quillon.ini");
  return hostReader(section, key, defaultValue, buffer, size, path);
}

namespace {

std::string binaryBytes() {
  std::mt19937 random(7);
  std::string bytes(4096, '\0');
  for (char& byte : bytes)
    byte = static_cast<char>(random() & 0xFF);
  return bytes;
}
std::string tenMegabyteLine() { return std::string(10 << 20, 'A'); }
std::string tenMegabyteValue() {
  return "[CONFIGURATION]\nactivateKeyScript=F7\nmaxVel=250" + std::string(10 << 20, 'x');
}
std::string withNulByte() {
  return std::string("[CONFIGURATION]\nactivateKeyScript=F7\0junk\nmaxVel=300\nuseWKey=1\n", 62);
}
std::string onlyByteOrderMark() { return "\xEF\xBB\xBF"; }
std::string withCrlf() {
  return "[CONFIGURATION]\r\nactivateKeyScript=F7\r\nmaxVel=300\r\nuseWKey=1\r\n";
}
std::string empty() { return ""; }

struct IniCase {
  const char* name;
  std::string (*contents)();
  std::uint32_t key; // what the settings hold once it was read
  float maxVel;
  bool useWKey;
};

// Every row is found and read; an unreadable value reads as empty: the key stays F5, maxVel
// becomes 0 (no boost ever) and every switch false.
const IniCase iniCases[] = {
    {"Empty", empty, keyF5, 0.0f, false},
    {"Binary", binaryBytes, keyF5, 0.0f, false},
    {"TenMegabyteSingleLine", tenMegabyteLine, keyF5, 0.0f, false},
    {"TenMegabyteValueCutTo31Characters", tenMegabyteValue, keyF7, 250.0f, false},
    {"NulByteEndsTheValue", withNulByte, keyF7, 300.0f, true},
    {"OnlyAByteOrderMark", onlyByteOrderMark, keyF5, 0.0f, false},
    {"Crlf", withCrlf, keyF7, 300.0f, true},
};

void PrintTo(const IniCase& c, std::ostream* out) { *out << c.name; }

class IniFileTest : public ReliabilityTest, public ::testing::WithParamInterface<IniCase> {};

bool missingFileMessageShown(const World& world) {
  for (const DrawnText& text : world.frame.texts)
    if (text.text == missingFileMessage) return true;
  return false;
}

} // namespace

TEST_P(IniFileTest, IsReadAsTheRulesSay) {
  const IniCase& c = GetParam();
  writeIni(c.contents());
  start(nullptr);
  for (int i = 0; i < 3; ++i) {
    frames(1);
    EXPECT_FALSE(missingFileMessageShown(world));
  }
  EXPECT_EQ(settings().activationKey, c.key);
  EXPECT_EQ(settings().maxVel, c.maxVel);
  EXPECT_EQ(settings().useWKey, c.useWKey);
  switchOn(c.key);
  EXPECT_EQ(boost(10, c.useWKey), c.maxVel >= 72.0f ? 10 : 0); // 20 m/s is 72 km/h
}

INSTANTIATE_TEST_SUITE_P(BadInput, IniFileTest, ::testing::ValuesIn(iniCases),
                         [](const auto& info) { return std::string(info.param.name); });

class BadInputTest : public ReliabilityTest {
protected:
  void TearDown() override { removeIniBeforeRead = -1; }
};

// The probe opened it, the reader finds nothing: every value reads as empty, and since the
// file is read only once, the values stay so until the game restarts.
TEST_F(BadInputTest, IniRemovedBetweenProbeAndRead) {
  start(defaultIni);
  removeIniBeforeRead = 0;
  frames(1);
  EXPECT_EQ(settings().activationKey, keyF5);
  EXPECT_EQ(settings().maxVel, 0.0f);
  EXPECT_FALSE(settings().useWKey);
  frames(2);
  EXPECT_TRUE(missingFileMessageShown(world)); // gone at the next probe
  writeIni(defaultIni);
  frames(120);
  EXPECT_EQ(settings().maxVel, 0.0f); // not read again
}

// Removed after three of the seven reads: those three keep what the file said.
TEST_F(BadInputTest, IniRemovedPartWayThroughTheRead) {
  start("[CONFIGURATION]\nactivateKeyScript=F7\ninfiniteNitro=1\nmaxVel=250\nscreenEffect=1\n"
        "soundEffect=1\nuseWKey=1\nallVehicles=1\n");
  removeIniBeforeRead = 3;
  frames(1);
  const Settings& s = settings();
  EXPECT_EQ(s.activationKey, keyF7);
  EXPECT_TRUE(s.infiniteNitro);
  EXPECT_EQ(s.maxVel, 250.0f);
  EXPECT_FALSE(s.screenEffect);
  EXPECT_FALSE(s.soundEffect);
  EXPECT_FALSE(s.useWKey);
  EXPECT_FALSE(s.allVehicles);
}

// An unreadable file cannot be opened, so it counts as missing; once readable it is read.
TEST_F(BadInputTest, UnreadableIniCountsAsMissingUntilReadable) {
  start(nullptr);
  writeIni("[CONFIGURATION]\nactivateKeyScript=F7\nmaxVel=300\n");
  ::chmod(dir.iniPath().c_str(), 0);
  const bool root = ::geteuid() == 0;
  if (root) ::setfsuid(65534); // root reads anything; the file checks of an ordinary user
  const bool ran = PluginRun::frames(2);
  const bool shown = missingFileMessageShown(world);
  const bool loaded = settings().activationKey == keyF7;
  if (root) ::setfsuid(0);
  ASSERT_TRUE(ran) << problem();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(loaded);
  frames(60); // the rest of the missing-file second
  ::chmod(dir.iniPath().c_str(), 0644);
  frames(2);
  EXPECT_EQ(settings().activationKey, keyF7);
}

// Windows opens no directory as a file, and the Linux build does as the DLL does: a directory
// named quillon.ini counts as missing, and a file put in its place is read as usual.
TEST_F(BadInputTest, DirectoryCountsAsMissingUntilAFileIsThere) {
  dir.makeIniDirectory();
  start(nullptr);
  frames(2);
  EXPECT_TRUE(missingFileMessageShown(world));
  EXPECT_EQ(settings().maxVel, 300.0f); // never read: read as empty it would be 0
  writeIni("[CONFIGURATION]\nactivateKeyScript=F7\nmaxVel=250\n");
  frames(120); // the missing-file second under way, then the pass that finds the file
  EXPECT_EQ(settings().activationKey, keyF7);
  EXPECT_EQ(settings().maxVel, 250.0f);
}

TEST_F(BadInputTest, KeyCodesFromTwoHundredFiftyFiveUpChangeNothing) {
  start();
  frames(2);
  const KeyState* keyStates = state().keyStates;
  for (std::uint32_t code : {255u, 256u, 0x174u, 0xFFFFFFFFu}) { // 0x174 is F5 plus 256
    sendKey(code, true);
    sendKey(code, false);
    frames(5);
  }
  EXPECT_FALSE(modActive());
  for (int key = 0; key < 255; ++key)
    EXPECT_EQ(keyStates[key].tickCount.load(), 0u) << key;
}

// Only the latest message counts, so a release alone reads like the end of a tap.
TEST_F(BadInputTest, ReleaseWithNoPress) {
  start();
  frames(2);
  sendKey(keyF5, false);
  frames(1);
  EXPECT_TRUE(modActive()); // switched on, as a tap would
  frames(61);
  sendKey(keyShift, false);
  sendKey(keyW, false);
  frames(5);
  EXPECT_EQ(boostLevel(), 100.0f); // not held: no boost
}

TEST_F(BadInputTest, TenThousandMessagesInOneFrame) {
  start();
  frames(2);
  for (int i = 0; i < 10000; ++i)
    sendKey(keyF5, i % 2 == 0); // ends with a release
  frames(1);
  EXPECT_TRUE(modActive());
  frames(61);
  EXPECT_TRUE(modActive()); // one switch, not five thousand
  for (int i = 0; i < 10000; ++i)
    sendKey(i % 2 ? keyShift : keyW, true);
  frames(1);
  EXPECT_EQ(lastFrame().boostSteps, 1);
}

TEST_F(BadInputTest, SpeedsNoCarHasNeverBoost) {
  const float inf = std::numeric_limits<float>::infinity();
  for (float speed : {std::numeric_limits<float>::quiet_NaN(), -5.0f, 1e30f, inf, -inf}) {
    SCOPED_TRACE(speed);
    TearDown();
    SetUp();
    start();
    switchOn();
    EXPECT_EQ(boost(5, true, speed), 0);
    EXPECT_EQ(boostLevel(), 100.0f);
    EXPECT_TRUE(lastFrame().gaugeFill.has_value()); // the refill step still draws it
  }
}

TEST_F(BadInputTest, VehicleHandleZeroOrMinusOne) {
  struct Case {
    const char* name;
    std::int32_t handle;
    bool vehicleThere;
    int steps;
    bool gauge;
  };
  const Case cases[] = {
      {"0 is no vehicle: on foot, nothing drawn", 0, false, 0, false},
      {"-1 with nothing there: in it, at speed 0", -1, false, 0, true},
      {"-1 naming a real car: boosts as any other", -1, true, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    start();
    switchOn();
    if (c.vehicleThere) world.vehicle(car)->handle = c.handle;
    world.usingVehicle = world.lastVehicle = c.handle;
    EXPECT_EQ(boost(5), c.steps);
    EXPECT_EQ(lastFrame().gaugeFill.has_value(), c.gauge);
  }
}

// A screen of no size gets no gauge; a one-pixel screen gets one a hundred screens wide.
TEST_F(BadInputTest, ScreenResolutionZeroAndOne) {
  for (int side : {0, 1}) {
    SCOPED_TRACE(side);
    TearDown();
    SetUp();
    start();
    world.screenWidth = world.screenHeight = side;
    switchOn();
    EXPECT_EQ(boost(3), 3);
    const std::vector<DrawnRect>& rects = world.frame.rects;
    ASSERT_EQ(rects.size(), side ? 4u : 0u); // frame and fill, after the step and the refill
    if (side) {
      EXPECT_EQ(rects[0].width, 100.0f);
    }
  }
}
