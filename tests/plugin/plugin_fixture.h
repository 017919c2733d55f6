// The real plug-in loaded into the stand-in host, in a working directory of its own.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "settings/settings.h"
#include "sim/core/standin_host.h"

inline constexpr const char* defaultIni = "[CONFIGURATION]\n"
                                          "activateKeyScript=F5\n"
                                          "infiniteNitro=0\n"
                                          "maxVel=300\n"
                                          "screenEffect=1\n"
                                          "soundEffect=1\n"
                                          "useWKey=1\n"
                                          "allVehicles=0\n";

inline constexpr std::uint32_t keyShift = 0x10, keyW = 0x57, keyF5 = 0x74;

class PluginTest : public ::testing::Test {
protected:
  World world;
  std::unique_ptr<StandInHost> host;
  PluginState state; // the loaded plug-in's globals
  std::int32_t car = 0;

  void SetUp() override {
    static int serial = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("quillon-plugin-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(dir_);
    previousDir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    car = world.addVehicle({.name = "car", .kind = VehicleKind::Car, .speed = 20.0f});
    world.enterVehicle(car);
  }

  void TearDown() override {
    host.reset(); // unload before the directory goes
    std::filesystem::current_path(previousDir_);
    std::filesystem::remove_all(dir_);
  }

  // Loads the plug-in; a null ini leaves the settings file out. The clock starts well past
  // 5 s, as in a real session.
  void start(const char* ini = defaultIni, HostOptions options = {.startTick = 1000000}) {
    if (ini) writeIni(ini);
    host = std::make_unique<StandInHost>(world, options);
    ASSERT_TRUE(host->load(QUILLON_PLUGIN_PATH)) << host->error();
    state = host->pluginState();
    ASSERT_TRUE(state.found()) << "plug-in has no global " << state.missing;
  }

  void writeIni(const std::string& contents) { std::ofstream(dir_ / "quillon.ini") << contents; }
  void removeIni() { std::filesystem::remove(dir_ / "quillon.ini"); }

  void frames(int count) {
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE(host->runFrame()) << host->error();
  }

  // Starts with the file read and the plug-in switched on, skipping the banner.
  void startSwitchedOn(const char* ini = defaultIni, HostOptions options = {.startTick = 1000000}) {
    start(ini, options);
    frames(1); // the first probe reads the file
    modActive() = true;
    world.vehicle(car)->speed = 20.0f; // undo the coasting of that frame
  }

  float& boostLevel() { return *state.boostLevel; }
  bool& modActive() { return *state.modActive; }
  Settings& settings() { return *state.settings; }
  std::int32_t& refillFrameCounter() { return *state.refillFrameCounter; }

  void tap(std::uint32_t key) {
    host->sendKey(key, true);
    host->sendKey(key, false);
  }

  // The natives called in the most recent frame, by name.
  std::vector<std::string> lastFrameCalls() const {
    std::vector<std::string> names;
    for (const CallRecord& call : host->natives().log)
      if (call.frame + 1 == host->frame()) names.emplace_back(call.native->name);
    return names;
  }
  int countInLastFrame(const char* name) const {
    int count = 0;
    for (const std::string& called : lastFrameCalls())
      count += called == name;
    return count;
  }

  // Fill width of the gauge in pixels, from the last fill rectangle drawn this frame.
  float gaugeFillPixels() const {
    for (auto rect = world.frame.rects.rbegin(); rect != world.frame.rects.rend(); ++rect)
      if (rect->green == 255) return rect->width * static_cast<float>(world.screenWidth);
    return -1.0f;
  }

private:
  std::filesystem::path dir_, previousDir_;
};
