// Switching on and off by key and pad, the banners, and load/unload of the real plug-in.
#include "testkit/plugin_test.h"

class ToggleTest : public PluginTest {
protected:
  // Runs frames until no banner is posted; returns how many frames posted this text.
  int framesPosting(const std::string& text) {
    int posting = 0;
    for (int i = 0; i < 200; ++i) {
      frames(1);
      if (world.frame.feedPosts.empty()) break;
      EXPECT_EQ(world.frame.feedPosts.size(), 1u);
      posting += world.frame.feedPosts[0] == text;
    }
    return posting;
  }
};

TEST_F(ToggleTest, LoadRegistersBothCallbacksAndUnloadRemovesThem) {
  start();
  EXPECT_EQ(host().scriptCount(), 1);
  EXPECT_EQ(host().handlerCount(), 1);
  host().unload();
  EXPECT_EQ(host().scriptCount(), 0);
  EXPECT_EQ(host().handlerCount(), 0);
}

TEST_F(ToggleTest, F5TapSwitchesOnAfterTheReleaseWithAOneSecondBanner) {
  start();
  frames(2);
  host().sendKey(keyF5, true);
  frames(1);
  EXPECT_FALSE(modActive()); // held, not yet released
  host().sendKey(keyF5, false);
  EXPECT_EQ(framesPosting(activatedBannerWithW), 60); // every frame of one second at 60 fps
  EXPECT_TRUE(modActive());
}

TEST_F(ToggleTest, SwitchOnBannerTextFollowsUseWKey) {
  start("[CONFIGURATION]\nactivateKeyScript=F5\nuseWKey=0\n");
  frames(2);
  tap(keyF5);
  EXPECT_EQ(framesPosting(activatedBannerShift), 60);
}

TEST_F(ToggleTest, HoldingTheKeySwitchesOffAndALaterReleaseSwitchesOnAgain) {
  startSwitchedOn();
  host().sendKey(keyF5, true);
  EXPECT_EQ(framesPosting(deactivatedBanner), 60);
  EXPECT_FALSE(modActive());
  frames(10);
  EXPECT_FALSE(modActive()); // still held: stays off
  host().sendKey(keyF5, false);
  EXPECT_EQ(framesPosting(activatedBannerWithW), 60);
  EXPECT_TRUE(modActive());
}

TEST_F(ToggleTest, ReleaseDuringTheSwitchOffBannerIsIgnored) {
  startSwitchedOn();
  host().sendKey(keyF5, true);
  frames(30);
  host().sendKey(keyF5, false); // long stale when the banner ends
  frames(60);
  EXPECT_FALSE(modActive());
}

TEST_F(ToggleTest, TapBetweenTwoPassesWhileOnIsConsumedAndLeavesItOn) {
  startSwitchedOn();
  tap(keyF5);
  frames(1);
  EXPECT_TRUE(modActive());
  EXPECT_TRUE(world.frame.feedPosts.empty());
  frames(30);
  EXPECT_TRUE(modActive());
}

TEST_F(ToggleTest, HoldingPadComboTogglesAboutOnceASecond) {
  start();
  frames(2);
  world.setControl(190, true);
  world.setControl(191, true);
  std::vector<bool> states;
  for (int i = 0; i < 305; ++i) {
    frames(1);
    if (states.empty() || states.back() != modActive()) states.push_back(modActive());
  }
  // on, off, on, off, on: one toggle per banner plus the pass that follows it
  EXPECT_EQ(states, (std::vector<bool>{true, false, true, false, true}));
}

TEST_F(ToggleTest, PadComboNeedsBothControls) {
  start();
  frames(2);
  world.setControl(191, true);
  frames(5);
  EXPECT_FALSE(modActive());
  world.setControl(191, false);
  world.setControl(190, true);
  frames(5);
  EXPECT_FALSE(modActive());
}

TEST_F(ToggleTest, ConfiguredKeyReplacesF5) {
  start("[CONFIGURATION]\nactivateKeyScript=NUMPAD7\n");
  frames(2);
  tap(keyF5);
  frames(1);
  EXPECT_FALSE(modActive());
  tap(keyNUMPAD7);
  frames(1);
  EXPECT_TRUE(modActive());
}

// A banner whose second crosses the 2^32 ms wrap still lasts its second.
TEST_F(ToggleTest, BannerAcrossTheClockWrapLastsOneSecond) {
  start(defaultIni, {.startTick = 0xFFFFFFFFu - 500});
  frames(2);
  tap(keyF5);
  EXPECT_EQ(framesPosting(activatedBannerWithW), 60);
}
