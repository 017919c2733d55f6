// bench/scenes.cpp - drives the plug-in into a steady state and holds it there, frame by frame.
#include "bench/scenes.h"

#include <unistd.h>

#include <fstream>

namespace {

constexpr const char* settingsText = "[CONFIGURATION]\n"
                                     "activateKeyScript=F5\n"
                                     "infiniteNitro=1\n"
                                     "maxVel=300\n"
                                     "screenEffect=1\n"
                                     "soundEffect=1\n"
                                     "useWKey=1\n"
                                     "allVehicles=0\n";

constexpr std::uint32_t keyShift = 0x10, keyW = 0x57, keyF5 = 0x74;
constexpr float cruisingSpeed = 20.0f;   // m/s: 72 km/h, well under the 300 km/h cap
constexpr unsigned keyRepeatFrames = 30; // a held key repeats its down message twice a second
constexpr unsigned bannerFrames = 70;    // the switch-on banner holds the script for one second
constexpr unsigned settleFrames = 120;   // beyond every one-second loop, so buffers are full size

bool isSwitchedOn(SceneKind kind) {
  return kind == SceneKind::Boosting || kind == SceneKind::RefillOnly;
}

} // namespace

WorkingFolder::WorkingFolder(bool withSettingsFile) : previous_(std::filesystem::current_path()) {
  std::string name = (std::filesystem::temp_directory_path() / "quillon-bench-XXXXXX").string();
  if (!::mkdtemp(name.data()))
    throw std::filesystem::filesystem_error("mkdtemp", name, {errno, std::generic_category()});
  folder_ = name;
  if (withSettingsFile) std::ofstream(folder_ / "quillon.ini") << settingsText;
  std::filesystem::current_path(folder_);
}

WorkingFolder::~WorkingFolder() {
  std::error_code ignored; // a folder left in /tmp is not worth a crash
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(folder_, ignored);
}

const char* sceneName(SceneKind kind) {
  switch (kind) {
  case SceneKind::Idle:
    return "idle";
  case SceneKind::Boosting:
    return "boosting";
  case SceneKind::RefillOnly:
    return "refill-only";
  case SceneKind::MissingFile:
    return "missing-file";
  }
  return "?";
}

// The clock starts far past 5 s, as in a real session.
Scene::Scene(SceneKind kind, const std::string& pluginPath, bool warmUp)
    : kind_(kind), folder_(kind != SceneKind::MissingFile),
      host_(world_, {.frameMs = 1000.0 / 60.0, .startTick = 1000000}) {
  car_ = world_.addVehicle({.name = "car", .kind = VehicleKind::Car, .speed = cruisingSpeed});
  world_.enterVehicle(car_);
  host_.natives().logging = false; // nobody reads the call log here
  if (!host_.load(pluginPath) || !warmUp) return;
  runPass(); // the first probe reads the file
  if (isSwitchedOn(kind)) {
    host_.sendKey(keyF5, true); // a tap of F5 switches on at the next pass
    host_.sendKey(keyF5, false);
    for (unsigned i = 0; i < bannerFrames; ++i)
      runPass();
  }
  if (kind == SceneKind::Boosting) {
    host_.sendKey(keyShift, true);
    host_.sendKey(keyW, true);
  }
  for (unsigned i = 0; i < settleFrames; ++i)
    runPass();
}

Scene::~Scene() { host_.unload(); } // before the folder goes

void Scene::runPass() {
  if (kind_ == SceneKind::Boosting) {
    if (++framesRun_ % keyRepeatFrames == 0) {
      host_.sendKey(keyShift, true);
      host_.sendKey(keyW, true);
    }
    world_.vehicle(car_)->speed = cruisingSpeed; // boosting never reaches the speed cap
  }
  host_.runFrame();
}

// Two frames, since one frame in each missing-file second is the probe's and draws nothing.
std::string Scene::check() {
  bool messageDrawn = false;
  for (int frame = 0; frame < 2; ++frame) {
    runPass();
    if (!host_.ok()) return host_.error();
    const PluginState state = host_.pluginState();
    if (!state.found()) return "the plug-in has no " + state.missing;
    if (*state.modActive != isSwitchedOn(kind_))
      return std::string("the plug-in is ") + (isSwitchedOn(kind_) ? "off" : "on");
    const FrameOutput& drawn = world_.frame;
    const bool boosted = !drawn.speedsSet.empty();
    if (boosted != (kind_ == SceneKind::Boosting))
      return boosted ? "the car was boosted" : "the car was not boosted";
    const bool gaugeDrawn = !drawn.rects.empty();
    if (gaugeDrawn != isSwitchedOn(kind_))
      return gaugeDrawn ? "a gauge was drawn" : "no gauge was drawn";
    messageDrawn = messageDrawn || !drawn.texts.empty();
  }
  if (kind_ == SceneKind::MissingFile && !messageDrawn) return "no missing-file message was drawn";
  return {};
}
