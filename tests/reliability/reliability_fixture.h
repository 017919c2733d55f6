// The real plug-in run frame by frame with every per-frame rule checked, in a car at 20 m/s.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "testkit/plugin_run.h"
#include "testkit/texts.h"

class ReliabilityTest : public ::testing::Test {
protected:
  std::unique_ptr<PluginRun> run;
  std::int32_t car = 0;

  // The clock starts well past 5 s unless told otherwise, as in a real session.
  void create(std::uint32_t startTick = 1000000) {
    run.reset(); // the old run hands back the working directory first
    run = std::make_unique<PluginRun>(HostOptions{.startTick = startTick});
    car = run->world.addVehicle({.name = "car", .kind = VehicleKind::Car, .speed = 20.0f});
    run->world.enterVehicle(car);
  }
  void load() { ASSERT_TRUE(run->load()) << run->problem(); }
  void start(const char* ini = defaultIni, std::uint32_t startTick = 1000000) {
    create(startTick);
    if (ini) run->dir.writeIni(ini);
    load();
  }
  void frames(std::uint64_t count) { ASSERT_TRUE(run->frames(count)) << run->problem(); }

  void switchOn(std::uint32_t key = keyF5) {
    run->tap(key);
    frames(62); // the banner's second and the pass after it
    ASSERT_TRUE(run->modActive());
  }

  // Holds the boost keys for this many passes at this speed; returns the boost steps made.
  int boost(int passes, bool withW = true, float speed = 20.0f) {
    int steps = 0;
    for (int i = 0; i < passes; ++i) {
      run->sendKey(keyShift, true);
      if (withW) run->sendKey(keyW, true);
      if (SimVehicle* vehicle = run->world.playerVehicle()) vehicle->speed = speed;
      if (!run->frame()) ADD_FAILURE() << run->problem();
      steps += run->lastFrame().boostSteps;
    }
    run->sendKey(keyShift, false);
    run->sendKey(keyW, false);
    return steps;
  }
};
