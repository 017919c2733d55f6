// sim/scenario/runner.h - runs the real plug-in through a scenario, frame by frame, and reports
// what it did: a sample per frame, a readable timeline and the expectations that failed.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/dispatch.h"
#include "sim/core/world.h"
#include "sim/scenario/scenario.h"

// The state at the end of one frame, after the script's step and the world's physics.
struct FrameSample {
  std::uint64_t frame = 0;
  std::uint32_t tick = 0;
  double time = 0.0;          // seconds since the start
  std::optional<float> speed; // m/s of the vehicle the player uses; none on foot
  float boostLevel = 0.0f;
  bool modActive = false;
  int boostSteps = 0;             // SET_VEHICLE_FORWARD_SPEED calls this frame
  std::optional<float> gaugeFill; // fill width in pixels, when the gauge was drawn
  std::string statusText;         // the status line drawn this frame; empty when none
};

struct TimelineEntry {
  double time = 0.0;
  std::string text;
  bool playerAction = false; // something the scenario made happen, not the plug-in
};

struct ExpectationFailure {
  int line = 0; // of the expectation in the scenario file
  std::string message;
};

struct RunSummary {
  std::uint64_t frames = 0;
  int switchedOn = 0, switchedOff = 0;
  int boostSteps = 0;
  float topSpeed = 0.0f; // m/s
  float lowestReserve = 100.0f;
  int expectations = 0;
};

struct RunResult {
  std::string setupError;  // the run could not start or an event could not act (a scenario fault)
  std::string pluginError; // the plug-in misused the host and the run stopped
  std::vector<FrameSample> samples;
  std::vector<TimelineEntry> timeline; // in time order
  std::vector<ExpectationFailure> failures;
  RunSummary summary;
  int exitCode() const; // 0 all held, 1 a failure or plug-in error, 2 a setup error
};

// Sees every frame as it ends, with what the plug-in drew and every native it called.
class FrameObserver {
public:
  virtual ~FrameObserver() = default;
  virtual void onFrame(const FrameSample& sample, const World& world,
                       const std::vector<CallRecord>& calls) = 0;
};

struct RunOptions {
  std::string pluginPath; // absolute: the run changes the working directory
  FrameObserver* observer = nullptr;
  bool recordCalls = true; // the observer reads the call log; expectations on calls need it too
};

// Runs in a fresh temporary working directory holding the scenario's quillon.ini, and returns
// to the caller's directory afterwards.
RunResult runScenario(const Scenario& scenario, const RunOptions& options);

std::string formatSeconds(double seconds);    // "4.950"
std::string formatKmh(float metresPerSecond); // "79"

// "QUILLON ACTIVATED\n~g~[v 0.4]" -> "QUILLON ACTIVATED | [v 0.4]": colour codes out, one line.
std::string plainText(const std::string& gameText);
