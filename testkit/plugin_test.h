// testkit/plugin_test.h - the harness as a GoogleTest fixture: the real plug-in, a car at 20 m/s,
// frames run one by one with each host error a test failure.
// Errors: a host error or a plug-in that does not load is a test failure (ASSERT), not an
// exception.
#pragma once
#include <gtest/gtest.h>

#include "testkit/plugin_run.h"
#include "testkit/texts.h"

// The per-frame rules are left to the reliability tests: these tests set the plug-in's state
// directly where that shows a behaviour best.
class PluginTest : public ::testing::Test, protected PluginRun {
protected:
  std::int32_t car = 0;

  PluginTest() { checkRules = false; }

  void SetUp() override {
    restart();
    car = world.addVehicle({.name = "car", .kind = VehicleKind::Car, .speed = 20.0f});
    world.enterVehicle(car);
  }
  void TearDown() override { unload(); }

  // Loads the plug-in; a null ini leaves the settings file out. The clock starts well past
  // 5 s, as in a real session.
  void start(const char* ini = defaultIni, HostOptions clock = {.startTick = 1000000}) {
    if (ini) writeIni(ini);
    options = clock;
    ASSERT_TRUE(load()) << problem();
  }

  void writeIni(const std::string& contents) { dir.writeIni(contents); }
  void removeIni() { dir.removeIni(); }

  void frames(int count) {
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE(frame()) << problem();
  }

  // Starts with the file read and the plug-in switched on, skipping the banner.
  void startSwitchedOn(const char* ini = defaultIni, HostOptions clock = {.startTick = 1000000}) {
    start(ini, clock);
    frames(1); // the first probe reads the file
    modActive() = true;
    world.vehicle(car)->speed = 20.0f; // undo the coasting of that frame
  }
};
