// testkit/scenes.cpp - drives the plug-in into a steady state and holds it there, frame by frame.
#include "testkit/scenes.h"

namespace {

constexpr const char* settingsText = "[CONFIGURATION]\n"
                                     "activateKeyScript=F5\n"
                                     "infiniteNitro=1\n"
                                     "maxVel=300\n"
                                     "screenEffect=1\n"
                                     "soundEffect=1\n"
                                     "useWKey=1\n"
                                     "allVehicles=0\n";

constexpr float cruisingSpeed = 20.0f;   // m/s: 72 km/h, well under the 300 km/h cap
constexpr unsigned keyRepeatFrames = 30; // a held key repeats its down message twice a second
constexpr unsigned bannerFrames = 70;    // the switch-on banner holds the script for one second
constexpr unsigned settleFrames = 120;   // beyond every one-second loop, so buffers are full size

bool isSwitchedOn(SceneKind kind) {
  return kind == SceneKind::Boosting || kind == SceneKind::RefillOnly;
}

} // namespace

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
    : kind_(kind), run_({.frameMs = 1000.0 / 60.0, .startTick = 1000000}, pluginPath) {
  car_ = run_.world.addVehicle({.name = "car", .kind = VehicleKind::Car, .speed = cruisingSpeed});
  run_.world.enterVehicle(car_);
  if (kind != SceneKind::MissingFile) run_.dir.writeIni(settingsText);
  const bool loaded = run_.load();
  host().natives().logging = false;
  if (!loaded || !warmUp) return;
  runPass(); // the first probe reads the file
  if (isSwitchedOn(kind)) {
    run_.tap(keyF5); // switches on at the next pass
    for (unsigned i = 0; i < bannerFrames; ++i)
      runPass();
  }
  if (kind == SceneKind::Boosting) {
    run_.sendKey(keyShift, true);
    run_.sendKey(keyW, true);
  }
  for (unsigned i = 0; i < settleFrames; ++i)
    runPass();
}

void Scene::runPass() {
  if (kind_ == SceneKind::Boosting) {
    if (++framesRun_ % keyRepeatFrames == 0) {
      run_.sendKey(keyShift, true);
      run_.sendKey(keyW, true);
    }
    run_.world.vehicle(car_)->speed = cruisingSpeed; // boosting never reaches the speed cap
  }
  host().runFrame();
}

// Two frames, since one frame in each missing-file second is the probe's and draws nothing.
std::string Scene::check() {
  bool messageDrawn = false;
  for (int frame = 0; frame < 2; ++frame) {
    if (!run_.problem().empty()) return run_.problem();
    runPass();
    if (!host().ok()) return host().error();
    if (run_.modActive() != isSwitchedOn(kind_))
      return std::string("the plug-in is ") + (isSwitchedOn(kind_) ? "off" : "on");
    const FrameOutput& drawn = run_.world.frame;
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
