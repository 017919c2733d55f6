// bench/scenes.h - the plug-in held in one steady state, a frame at a time, in the stand-in host.
#pragma once
#include <filesystem>
#include <string>

#include "sim/core/standin_host.h"

// A fresh folder to run in, with or without quillon.ini; the process works in it while it lives.
class WorkingFolder {
public:
  explicit WorkingFolder(bool withSettingsFile);
  ~WorkingFolder();
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
  std::filesystem::path previous_, folder_;
};

enum class SceneKind {
  Idle,        // file read, plug-in off, player in a car
  Boosting,    // on, Shift+W held, car on the ground at 72 km/h, infinite reserve
  RefillOnly,  // on, in a car, no key held: only the refill step and the gauge
  MissingFile, // no quillon.ini: every frame sets and draws the missing-file message
};
const char* sceneName(SceneKind kind);

// Loads the plug-in and, when warmed, drives it into the scene's state and a few passes beyond,
// so every buffer it keeps has reached its size.
class Scene {
public:
  Scene(SceneKind kind, const std::string& pluginPath, bool warmUp = true);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  void runPass(); // one frame, keeping the world in the scene's state
  // Runs two frames: empty when both look as the scene should; otherwise what is wrong.
  std::string check();
  StandInHost& host() { return host_; }

private:
  SceneKind kind_;
  WorkingFolder folder_;
  World world_;
  StandInHost host_;
  std::int32_t car_ = 0;
  unsigned framesRun_ = 0;
};
