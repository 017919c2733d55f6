// The plug-in's state found by name: each global is the plug-in's own, a missing one is named.
#include <cstring>

#include "testkit/plugin_test.h"

TEST(PluginStateTest, NamesTheFirstGlobalTheLookupLacks) {
  static char memory[64];
  const PluginState state = findPluginState([](const char* symbol) -> void* {
    const bool absent =
        std::strcmp(symbol, "settings") == 0 || std::strcmp(symbol, "keyStates") == 0;
    return absent ? nullptr : memory;
  });
  EXPECT_FALSE(state.found());
  EXPECT_EQ(state.missing, "settings");
}

TEST_F(PluginTest, StateIsWhatThePluginHoldsAndShows) {
  start(nullptr);
  frames(2); // the probe's frame, then the first frame of the missing-file message
  EXPECT_FALSE(*state().settingsFileFound);
  EXPECT_FALSE(*state().settingsLoaded);
  EXPECT_EQ(*state().statusText, missingFileMessage);
  ASSERT_FALSE(world.frame.texts.empty());
  EXPECT_EQ(world.frame.texts.back().text, missingFileMessage);
  host().sendKey(keyF5, true);
  EXPECT_EQ(state().keyStates[keyF5].tickCount.load(), host().tickCount());
  EXPECT_EQ(state().keyStates[keyF5].isUp.load(), 0);
}
