// testkit/plugin_run.h - the real plug-in in the stand-in host, in a temporary working directory of
// its own: the one harness that tests, fuzzers and benchmarks drive it through, with the rules
// that must hold in every frame checked after each.
// Errors: load and frame return false from the first host error or broken rule on, and
// problem() says which; nothing throws.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/keys.h"
#include "sim/core/plugin_frame.h"
#include "sim/core/standin_host.h"
#include "sim/core/temp_dir.h"

// The usual quillon.ini: every setting at the value the release ships.
inline constexpr const char* defaultIni = "[CONFIGURATION]\n"
                                          "activateKeyScript=F5\n"
                                          "infiniteNitro=0\n"
                                          "maxVel=300\n"
                                          "screenEffect=1\n"
                                          "soundEffect=1\n"
                                          "useWKey=1\n"
                                          "allVehicles=0\n";


// A float as PluginRun::lastFrameCallsWithArguments writes it.
std::string floatArgument(double value);

class PluginRun {
public:
  explicit PluginRun(HostOptions options = {}, std::string pluginPath = QUILLON_PLUGIN_PATH);
  ~PluginRun();

  World world;
  TempDir dir;            // the working directory, where the plug-in looks for quillon.ini
  HostOptions options;    // the clock of the next load
  bool checkRules = true; // after each frame; off, a frame fails only on a host error

  bool load(); // false, with the reason in problem(), if the plug-in did not come up
  void unload();
  // Unloaded, with a fresh world and an empty directory, as if just made.
  void restart();
  // One frame, then the checks; false from the first broken check or host error on.
  bool frame();
  bool frames(std::uint64_t count);
  const std::string& problem() const { return problem_; }

  void sendKey(std::uint32_t key, bool down) { host_->sendKey(key, down); }
  void tap(std::uint32_t key); // pressed and released before the next frame

  StandInHost& host() { return *host_; }
  const PluginState& state() const { return state_; }
  float& boostLevel() { return *state_.boostLevel; }
  bool& modActive() { return *state_.modActive; }
  Settings& settings() { return *state_.settings; }
  std::int32_t& refillFrameCounter() { return *state_.refillFrameCounter; }

  const PluginFrame& lastFrame() const { return frame_; } // read as the frame ended
  bool lastFrameStartedPass() const { return passStarted_; }
  std::uint64_t framesRun() const { return framesRun_; }
  std::uint64_t passes() const { return passes_; }

  // The natives called in the most recent frame, by name.
  std::vector<std::string> lastFrameCalls() const;
  // The same with their arguments, as NAME(1, 0.5, true, "text", &): floats to five significant
  // digits (a hundredth of a pixel on the screen's scale), addresses as '&'.
  std::vector<std::string> lastFrameCallsWithArguments() const;

private:
  bool fail(std::string what);

  std::string pluginPath_;
  std::unique_ptr<StandInHost> host_; // after the directory and the world: unloaded first
  PluginState state_;
  PluginFrame frame_;
  bool passStarted_ = false; // the last frame began a pass of the main loop
  std::uint64_t framesRun_ = 0, passes_ = 0;
  std::string problem_;
};
