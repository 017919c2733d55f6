// testkit/scenes.h - the plug-in held in one steady state, a frame at a time, in the stand-in host.
// Errors: nothing throws; check() returns what is wrong in words (a plug-in that did not load, a
// host error, the scene not held), empty when the scene holds.
#pragma once
#include <string>

#include "testkit/plugin_run.h"

enum class SceneKind {
  Idle,        // file read, plug-in off, player in a car
  Boosting,    // on, Shift+W held, car on the ground at 72 km/h, infinite reserve
  RefillOnly,  // on, in a car, no key held: only the refill step and the gauge
  MissingFile, // no quillon.ini: every frame sets and draws the missing-file message
};
const char* sceneName(SceneKind kind);

// Loads the plug-in and, when warmed, drives it into the scene's state and a few passes beyond,
// so every buffer it keeps has reached its size. Nothing reads the call log, so none is kept.
class Scene {
public:
  Scene(SceneKind kind, const std::string& pluginPath, bool warmUp = true);

  void runPass(); // one frame, keeping the world in the scene's state
  // Runs two frames: empty when both look as the scene should; otherwise what is wrong.
  std::string check();
  StandInHost& host() { return run_.host(); }

private:
  SceneKind kind_;
  PluginRun run_;
  std::int32_t car_ = 0;
  unsigned framesRun_ = 0;
};
