// fuzz/support/plugin_run.h - the real plug-in in the stand-in host, in a working directory of
// its own, with everything that must always hold checked after every frame.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "sim/core/standin_host.h"

// A fresh temporary directory, made the working directory for the object's lifetime.
class WorkDir {
public:
  WorkDir();
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path iniPath() const { return path_ / "quillon.ini"; }
  void writeIni(std::string_view contents); // replaces whatever stands at quillon.ini
  void removeIni();
  void makeIniDirectory(); // a directory where the file should be

private:
  std::filesystem::path path_, previous_;
};

// What one frame showed; the fuzzers turn it into feedback.
struct FrameFacts {
  bool passStarted = false; // the frame began a pass of the main loop
  int boostSteps = 0;
  bool gaugeDrawn = false;
  bool statusDrawn = false;
  bool bannerPosted = false;
  bool effectStarted = false;
  int sounds = 0;
  bool modActive = false;
  int reserveBand = 0;        // boostLevel in fifths: 0 for below 20, 5 for 100
  std::uint32_t code() const; // all of the above in a dozen bits
};

class PluginRun {
public:
  explicit PluginRun(HostOptions options = {}, std::string pluginPath = QUILLON_PLUGIN_PATH);
  ~PluginRun();

  World world;
  WorkDir dir;

  bool load(); // false, with the reason in problem(), if the plug-in did not come up
  // One frame, then the checks; false from the first broken check or host error on.
  bool frame();
  bool frames(std::uint64_t count);
  const std::string& problem() const { return problem_; }

  void sendKey(std::uint32_t key, bool down) { host_->sendKey(key, down); }
  void tap(std::uint32_t key);

  StandInHost& host() { return *host_; }
  const PluginState& state() const { return state_; }
  float& boostLevel() { return *state_.boostLevel; }
  bool& modActive() { return *state_.modActive; }
  Settings& settings() { return *state_.settings; }
  std::int32_t& refillFrameCounter() { return *state_.refillFrameCounter; }

  const FrameFacts& lastFrame() const { return facts_; }
  std::uint64_t framesRun() const { return framesRun_; }
  std::uint64_t passes() const { return passes_; }

private:
  bool fail(std::string what);
  std::string brokenRule(bool playerDead, bool wasActive);

  HostOptions options_;
  std::string pluginPath_;
  std::unique_ptr<StandInHost> host_;
  PluginState state_;
  FrameFacts facts_;
  std::uint64_t framesRun_ = 0, passes_ = 0;
  std::string problem_;
};

inline constexpr const char* missingFileMessage =
    "-= File quillon.ini not found. Using F5 as default key. =-";
