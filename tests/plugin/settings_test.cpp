// quillon.ini as the plug-in reads it: values, key names, the once-only read, the missing file.
#include <cstring>

#include "settings/settings.h"
#include "testkit/plugin_test.h"

namespace {
// Counts the texts drawn in the current frame that match the missing-file message, so each frame
// gives 1 while the message is up and 0 otherwise.
int statusTextsShown(const World& world) {
  int shown = 0;
  for (const DrawnText& text : world.frame.texts)
    shown += text.text == missingFileMessage;
  return shown;
}
} // namespace

class SettingsTest : public PluginTest {
protected:
  // Tears down and sets up again first, because the plug-in reads its file only once; the one
  // frame then lets the probe find the file and read it.
  Settings readWith(const std::string& lines) {
    TearDown();
    SetUp();
    start(("[CONFIGURATION]\n" + lines).c_str());
    frames(1);
    return settings();
  }
};

TEST_F(SettingsTest, ValuesBeforeTheFileIsRead) {
  // With no file written, these are the values held before any read.
  start(nullptr);
  const Settings& s = settings();
  EXPECT_EQ(s.activationKey, keyF5);
  EXPECT_FALSE(s.infiniteNitro);
  EXPECT_EQ(s.maxVel, 300.0f);
  EXPECT_TRUE(s.screenEffect);
  EXPECT_TRUE(s.soundEffect);
  EXPECT_TRUE(s.useWKey);
  EXPECT_FALSE(s.allVehicles);
  EXPECT_EQ(boostLevel(), 100.0f);
  EXPECT_FALSE(modActive());
}

TEST_F(SettingsTest, OnlyTheValueOneIsTrue) {
  struct Case {
    const char* value;
    bool on;
  };
  // Only the text "1" turns a switch on, once the reader has trimmed blanks and quotes, so " 1 "
  // and "\"1\"" count. The comparison is by text, not by number, so "01", "1.0" and "11" do not.
  for (const Case& c : {Case{"1", true}, Case{" 1 ", true}, Case{"\"1\"", true},
                        Case{"true", false}, Case{"yes", false}, Case{"01", false},
                        Case{"1.0", false}, Case{"", false}, Case{"11", false}}) {
    const Settings s = readWith(std::string("infiniteNitro=") + c.value +
                                "\nscreenEffect=" + c.value + "\nsoundEffect=" + c.value +
                                "\nuseWKey=" + c.value + "\nallVehicles=" + c.value + "\n");
    EXPECT_EQ(s.infiniteNitro, c.on) << '"' << c.value << '"';
    EXPECT_EQ(s.screenEffect, c.on) << c.value;
    EXPECT_EQ(s.soundEffect, c.on) << c.value;
    EXPECT_EQ(s.useWKey, c.on) << c.value;
    EXPECT_EQ(s.allVehicles, c.on) << c.value;
  }
}

TEST_F(SettingsTest, KeyNamesMatchExactly) {
  struct Case {
    const char* name;
    std::uint32_t key;
  };
  // A name must match exactly, with the same case. An unknown, lower-case or empty name leaves
  // 0x74, and " F9 " works only because the reader trims the blanks.
  for (const Case& c :
       {Case{"F1", 0x70}, Case{"F10", 0x79}, Case{"F12", 0x7B}, Case{"NUMPAD0", 0x60},
        Case{"NUMPAD7", 0x67}, Case{"f10", 0x74}, Case{"Numpad1", 0x74}, Case{"F13", 0x74},
        Case{"", 0x74}, Case{" F9 ", 0x78}}) {
    EXPECT_EQ(readWith(std::string("activateKeyScript=") + c.name + "\n").activationKey, c.key)
        << c.name;
  }
}

// Each name the file may give, and Windows' virtual-key code for it.
TEST_F(SettingsTest, EveryKeyNameGivesItsWindowsKeyCode) {
  // For example, i = 1 gives 0x6F + 1 = 0x70 and i = 12 gives 0x7B.
  for (int i = 1; i <= 12; ++i) // VK_F1 is 0x70
    EXPECT_EQ(readWith("activateKeyScript=F" + std::to_string(i) + "\n").activationKey,
              0x6Fu + i);
  for (int i = 0; i <= 9; ++i) // VK_NUMPAD0 is 0x60
    EXPECT_EQ(readWith("activateKeyScript=NUMPAD" + std::to_string(i) + "\n").activationKey,
              0x60u + i);
}

TEST_F(SettingsTest, MaxVelIsConvertedLikeAtof) {
  struct Case {
    const char* line;
    float maxVel;
  };
  // A key that is missing reads as empty, and atof of an empty text is 0. For the same reason
  // "abc" gives 0, while "250abc" stops at the letters and gives 250.
  for (const Case& c : {Case{"maxVel=250\n", 250.0f}, Case{"maxVel=250abc\n", 250.0f},
                        Case{"maxVel=  95.5\n", 95.5f}, Case{"maxVel=abc\n", 0.0f},
                        Case{"maxVel=1e3\n", 1000.0f}, Case{"useWKey=1\n", 0.0f},
                        // Each value is read into 32 bytes: its first 31 characters count.
                        Case{"maxVel=00000000000000000000000000000025\n", 2.0f}}) {
    EXPECT_EQ(readWith(c.line).maxVel, c.maxVel) << c.line;
  }
}

TEST_F(SettingsTest, FileWithoutMaxVelNeverBoosts) {
  // A maxVel of 0 means no speed ever passes the threshold, so holding Shift sets nothing.
  startSwitchedOn("[CONFIGURATION]\nuseWKey=0\n");
  host().sendKey(keyShift, true);
  frames(5);
  EXPECT_EQ(settings().maxVel, 0.0f);
  EXPECT_TRUE(world.frame.speedsSet.empty());
}

TEST_F(SettingsTest, FileCreatedWhileRunningIsReadAtTheNextPassAndNeverAgain) {
  start(nullptr);
  frames(70); // a full missing-file loop
  writeIni("[CONFIGURATION]\nactivateKeyScript=F10\nmaxVel=120\n");
  // Waits at most one 70-frame loop, stopping as soon as the plug-in marks its settings as loaded.
  for (int i = 0; i < 70 && !*state().settingsLoaded; ++i)
    frames(1);
  EXPECT_EQ(settings().activationKey, 0x79u);
  EXPECT_EQ(settings().maxVel, 120.0f);
  // This rewrite must change nothing, because loading happens only once.
  writeIni("[CONFIGURATION]\nactivateKeyScript=F2\nmaxVel=50\n");
  frames(5);
  EXPECT_EQ(settings().activationKey, 0x79u);
  EXPECT_EQ(settings().maxVel, 120.0f);
}

TEST_F(SettingsTest, RemovedFileBringsTheMessageAndF5ForGood) {
  start("[CONFIGURATION]\nactivateKeyScript=F10\nmaxVel=120\n");
  frames(2);
  EXPECT_EQ(settings().activationKey, 0x79u);
  removeIni();
  // The next probe finds no file, and the key falls back to F5. Other values keep what was read
  // earlier.
  frames(3);
  EXPECT_EQ(settings().activationKey, keyF5);
  EXPECT_EQ(statusTextsShown(world), 1);
  writeIni("[CONFIGURATION]\nactivateKeyScript=F10\nmaxVel=120\n");
  frames(70);
  EXPECT_EQ(settings().activationKey, keyF5); // not read again
  EXPECT_EQ(settings().maxVel, 120.0f);       // the rest stays as read
}

TEST_F(SettingsTest, MissingFileMessageOnEveryFrameOfItsSecondButNotTheProbeFrame) {
  start(nullptr);
  frames(1); // the first probe finds nothing
  std::vector<int> shown;
  for (int i = 0; i < 122; ++i) {
    if (i == 10) tap(keyF5); // does nothing while the file is missing
    frames(1);
    shown.push_back(statusTextsShown(world));
  }
  std::vector<int> expected(122, 1);
  // The message shows on indexes 0 to 59, sixty frames or one second at 60 fps. Index 60 is the
  // probe frame. The cycle repeats with 61 to 120 shown and 121 probing.
  expected[60] = expected[121] = 0; // the frame in which each next pass probes
  EXPECT_EQ(shown, expected);
  EXPECT_FALSE(modActive());
}

TEST_F(SettingsTest, MissingFileLoopAcrossTheClockWrapLastsOneSecond) {
  // Starting 300 ms before the 32-bit tick count wraps makes the first missing-file second cross
  // the wrap.
  start(nullptr, {.startTick = 0xFFFFFFFFu - 300});
  frames(1);
  int frameCount = 0;
  do {
    frames(1);
    ++frameCount;
  } while (statusTextsShown(world) == 1 && frameCount < 200);
  // The loop ends on the probe frame, which shows no message, so subtracting one leaves only the
  // frames that showed it.
  EXPECT_EQ(frameCount - 1, 60);
}
