// The plug-in test fixture with every per-frame rule checked after each frame.
#pragma once
#include "testkit/plugin_test.h"

class ReliabilityTest : public PluginTest {
protected:
  ReliabilityTest() { checkRules = true; }

  void switchOn(std::uint32_t key = keyF5) {
    tap(key);
    frames(62); // the banner's second and the pass after it
    ASSERT_TRUE(modActive());
  }

  // Holds the boost keys for this many passes at this speed; returns the boost steps made.
  int boost(int passes, bool withW = true, float speed = 20.0f) {
    int steps = 0;
    for (int i = 0; i < passes; ++i) {
      sendKey(keyShift, true);
      if (withW) sendKey(keyW, true);
      if (SimVehicle* vehicle = world.playerVehicle()) vehicle->speed = speed;
      if (!frame()) ADD_FAILURE() << problem();
      steps += lastFrame().boostSteps;
    }
    sendKey(keyShift, false);
    sendKey(keyW, false);
    return steps;
  }
};
