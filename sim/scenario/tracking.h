// sim/scenario/tracking.h - what the runner keeps while frames pass: the timeline being written
// and the expectations being checked.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "sim/scenario/runner.h"

// Plug-in state beyond the sample that the timeline reports on.
struct PluginView {
  bool settingsFileFound = false;
  bool settingsLoaded = false;
  const Settings* settings = nullptr; // described once, when the file is read
};

// Turns frame samples into timeline entries: switches, banners, status text, boost spans,
// refills and settings-file changes. Spans with short gaps (the probe frame that opens every
// missing-file pass) count as one.
class TimelineTracker {
public:
  explicit TimelineTracker(const Scenario& scenario);
  void add(double time, std::string text);
  void addAction(double time, std::string text);
  void onFrame(const FrameSample& sample, const World& world, const PluginView& plugin);
  std::vector<TimelineEntry> finish(RunSummary& summary); // closes open spans, sorts

private:
  struct TextSpan {
    bool open = false;
    std::string text;
    double start = 0.0;
    std::uint64_t startFrame = 0, lastFrame = 0;
    double lastTime = 0.0;
  };
  struct BoostSpan {
    bool open = false;
    double start = 0.0, lastTime = 0.0;
    int steps = 0;
    float reserveBefore = 0, reserveAfter = 0;
    std::optional<float> speedBefore, speedAfter;
  };
  void trackText(TextSpan& span, const std::string& text, const FrameSample& sample,
                 const char* what);
  void closeText(TextSpan& span, const char* what);
  void closeBoost();

  const Scenario& scenario_;
  std::uint64_t gapFrames_;
  std::vector<TimelineEntry> entries_;
  std::map<std::uint64_t, bool> switches_; // frame -> switched on (true) or off
  TextSpan status_, banner_;
  BoostSpan boost_;
  bool havePrevious_ = false;
  FrameSample previous_;
  PluginView previousPlugin_;
};

// Checks every expectation against the frames it covers; failures say when, what and what was.
class ExpectationChecker {
public:
  explicit ExpectationChecker(const Scenario& scenario);
  void onFrame(const FrameSample& sample, const World& world, const std::vector<CallRecord>& calls);
  std::vector<ExpectationFailure> finish(std::uint64_t framesRun); // spans cut short by an end

private:
  struct Progress {
    std::uint64_t firstFrame = 0, lastFrame = 0;
    bool failed = false;
    bool bannerSeen = false, statusSeen = false;
    std::vector<bool> calledSeen;
    std::vector<std::string> bannersShown, statusShown; // what was there instead, for messages
    bool closed = false;
  };
  void fail(std::size_t index, const FrameSample& sample, const std::string& what);
  void close(std::size_t index);
  std::string when(std::size_t index) const;

  const Scenario& scenario_;
  std::vector<Progress> progress_;
  std::vector<ExpectationFailure> failures_;
};
