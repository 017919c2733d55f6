// sim/scenario/runner.h - runs the real plug-in through a scenario, frame by frame, and reports
// what it did as it happens: a record per frame, a readable timeline and the expectations that
// failed. A run can be driven a frame at a time (and acted on live) or run to its end.
// Errors: reading a scenario throws ScenarioError ("file:line: message"); a run never throws:
// it stops, and RunResult says why (setupError, pluginError, failures).
#pragma once
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/core/dispatch.h"
#include "sim/core/plugin_frame.h"
#include "sim/core/world.h"
#include "sim/scenario/scenario.h"

// One line of the timeline. kind names what sort of line it is ("start", "action", "switch",
// "banner", "status", "boost", "refill", "ini"); fields carry its values for tools, each a JSON
// value already written out.
struct TimelineEntry {
  double time = 0.0;
  std::uint64_t frame = 0;
  std::string kind;
  std::string text;
  bool playerAction = false; // something the scenario made happen, not the plug-in
  std::vector<std::pair<std::string, std::string>> fields;
};

struct ExpectationFailure {
  int line = 0; // of the expectation in the scenario file
  std::string message;
  std::size_t expectation = 0; // its place in Scenario::expectations
  // The frame the message names: the first that failed, or the span's first when the fault is
  // the span's as a whole (a banner never posted, a count of calls).
  std::uint64_t frame = 0;
};

struct RunSummary {
  std::uint64_t frames = 0;
  int switchedOn = 0, switchedOff = 0;
  int boostSteps = 0;
  float topSpeed = 0.0f; // m/s
  float lowestReserve = 100.0f;
  int expectations = 0; // the scenario's, reached or not
};

struct RunResult {
  std::string setupError;  // the run could not start or an event could not act (a scenario fault)
  std::string pluginError; // the plug-in misused the host and the run stopped
  std::vector<PluginFrame> samples;    // only with RunOptions::keepHistory
  std::vector<TimelineEntry> timeline; // in time order; only with RunOptions::keepHistory
  std::vector<ExpectationFailure> failures;
  std::vector<bool> held; // per expectation, in file order: whether it held
  // Per expectation: false when the run stopped before the end of its span with nothing yet
  // failing in it (neither held nor failed: not reached). Only a run cut short has such.
  std::vector<bool> reached;
  RunSummary summary;
  int exitCode() const; // 0 all held, 1 a failure or plug-in error, 2 a setup error
};

// Sees every frame as it ends, with what the plug-in drew and every native it called, and every
// timeline line once nothing earlier can come (in time order, a little after its frame).
class FrameObserver {
public:
  virtual ~FrameObserver() = default;
  virtual void onFrame(const PluginFrame&, const World&, const std::vector<CallRecord>&) {}
  virtual void onEntry(const TimelineEntry&) {}
};

struct RunOptions {
  std::string pluginPath; // made absolute before the run changes the working directory
  FrameObserver* observer = nullptr;
  bool recordCalls = true;  // the observer reads the call log; expectations on calls need it too
  bool keepHistory = false; // every sample and the whole timeline in the result: grows with the run
  // What to say of the settings file the plug-in has just read (quillon-sim ini's warnings), for
  // the timeline; none when unset.
  std::function<std::vector<std::string>(const std::string& file, const Settings&)> explainSettings =
      {};
};


// A run in a fresh temporary working directory holding the scenario's quillon.ini; the caller's
// directory comes back when the run is finished or destroyed. start(), then step() until it says
// the run is over, then finish().
class ScenarioRun {
public:
  ScenarioRun(const Scenario& scenario, const RunOptions& options);
  ~ScenarioRun();
  ScenarioRun(const ScenarioRun&) = delete;
  ScenarioRun& operator=(const ScenarioRun&) = delete;

  bool start(); // the directory, the world, the plug-in loaded; false on a setup error
  // One frame: due key messages and events, the host frame, its record, the observers. False
  // when no frame ran: the run is over (its duration) or stopped (an error).
  bool step();
  // Applies an event now, before the next frame, whatever its time says (for live driving).
  // False when it cannot act (the run stops with a setup error).
  bool act(const ScenarioEvent& event);
  // Unloads the plug-in as the host would and loads the build at pluginPath in its place; the
  // world, the clock and the timeline go on. False with `error` set when it cannot be loaded or
  // is no Quillon plug-in: step() runs no frame until a reload succeeds.
  bool reload(const std::string& pluginPath, std::string& error);

  World& world();
  const PluginFrame& lastSample() const; // the frame just run; a zero record before the first
  std::uint64_t frame() const; // frames run so far: the number of the next one
  double time() const;         // when the next frame starts, in seconds
  bool over() const;           // step() would run no frame

  RunResult finish(); // closes the timeline and the expectations; once

private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// start(), every step(), finish().
RunResult runScenario(const Scenario& scenario, const RunOptions& options);
