// sim/scenario/tracking.h - what the runner keeps while frames pass: the timeline being written
// and the expectations being checked.
// Errors: nothing here fails.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sim/scenario/runner.h"

// What the player holds that boosts, as a frame begins: the keyboard's (Shift, or Shift+W by
// useWKey) and the pad's control 191. The plug-in's boost update asks each on its own.
struct BoostInput {
  bool keys = false, pad = false;
  bool any() const { return keys || pad; }
};

// Turns frame records into timeline entries: switches, banners, status text, boost spans,
// refills and settings-file changes. Spans with short gaps (the probe frame that opens every
// missing-file pass) count as one. A span's line is known only when it ends, so lines wait
// until nothing earlier can come, then go out in time order: memory stays bounded.
// Why a boost held while the plug-in is on got no step is read from that frame's native calls
// and their answers (which checks its boost update asked, whether it ran at all) and from the
// plug-in's globals: never decided again here.
class TimelineTracker {
public:
  using Sink = std::function<void(const TimelineEntry&)>;
  // What to say of the settings just read (ini's warnings); may be empty.
  using Explain = std::function<std::vector<std::string>(const Settings&)>;
  TimelineTracker(const Scenario& scenario, Sink sink, Explain explain = {});
  void add(TimelineEntry entry);
  void addAction(double time, std::uint64_t frame, std::string text, int line); // 0: no line
  // Whether the next frame's native calls are needed to explain it: a boost held while the
  // plug-in is on. The caller logs that frame's calls then.
  bool wantsCalls(BoostInput input) const { return input.any() && previous_.modActive; }
  // calls: the frame's native calls, logged at least when wantsCalls said so; input: what the
  // player held as it began.
  void onFrame(const PluginFrame& sample, const World& world,
               const std::vector<CallRecord>& calls, BoostInput input = {});
  void finish(); // closes open spans, sends what is left

private:
  struct TextSpan {
    bool open = false;
    std::string text;
    double start = 0.0;
    std::uint64_t startFrame = 0, lastFrame = 0;
    double lastTime = 0.0;
  };
  // Why a held boost got no step in one frame: the plug-in's loop it was in (when that loop
  // ran no boost update, or shows the missing file's message after it), and where the boost
  // update it ran stopped.
  enum class Loop : std::uint8_t { None, Banner, MissingFile, Other };
  struct FrameWhy {
    Loop loop = Loop::None;
    std::string cause;     // where the update stopped, for each held trigger; empty: it did not run
    bool atMaxVel = false; // every held trigger stopped at maxVel, the speed above it
    BoostInput input;
  };
  struct RefusalSpan { // a boost held and refused for one reason, or in one loop
    bool open = false;
    Loop loop = Loop::None;
    std::string cause;               // with Loop::None: the one reason
    std::vector<std::string> causes; // in a loop: where the updates it ran stopped, each once
    BoostInput input;
    double start = 0.0, lastTime = 0.0;
    std::uint64_t startFrame = 0, lastFrame = 0;
    bool sameSpan(const FrameWhy& why) const;
    void add(const FrameWhy& why, const PluginFrame& sample);
  };
  struct BoostSpan {
    bool open = false;
    double start = 0.0, lastTime = 0.0; // the first step's frame, the last step's
    std::uint64_t startFrame = 0, lastFrame = 0;
    int steps = 0;
    float reserveBefore = 0, reserveAfter = 0;
    std::optional<float> speedBefore, speedAfter;
    std::uint64_t framesAtMaxVel = 0; // held but refused above maxVel between steps
    RefusalSpan atMaxVel; // such frames since the last step: between steps only if one follows
  };
  void trackText(TextSpan& span, const std::string& text, const PluginFrame& sample,
                 const char* what);
  void closeText(TextSpan& span, const char* what);
  void closeBoost();
  void closeRefusal();
  FrameWhy explain(const PluginFrame& sample, const std::vector<CallRecord>& calls,
                   BoostInput input) const;
  void trackBoost(const PluginFrame& sample, const std::vector<CallRecord>& calls,
                  BoostInput input);
  void checkGaugeOnScreen(const PluginFrame& sample, const World& world);
  void release(double before); // sends, in order, the waiting lines earlier than this time

  struct Waiting {
    TimelineEntry entry;
    bool late = false; // a switch with no banner of its own: after other lines of its time
    std::uint64_t order = 0;
  };
  const Scenario& scenario_;
  Sink sink_;
  Explain explain_;
  std::uint64_t gapFrames_;
  std::vector<Waiting> waiting_;
  std::uint64_t added_ = 0;
  std::map<std::uint64_t, bool> switches_; // frame -> switched on (true) or off
  TextSpan status_, banner_;
  BoostSpan boost_;
  RefusalSpan refusal_;
  bool havePrevious_ = false;
  PluginFrame previous_;
  std::int32_t gaugeCheckedHeight_ = 0; // the screen height the gauge was last drawn at
};

// "at 4.950 s: modActive true, reserve in [0, 1]": when and what an expectation checks.
std::string describeExpectation(const Expectation& expectation);

// Checks every expectation against the frames it covers; failures say when, what and what was.
class ExpectationChecker {
public:
  explicit ExpectationChecker(const Scenario& scenario);
  void onFrame(const PluginFrame& sample, const World& world, const std::vector<CallRecord>& calls);
  // Closes what is open. In a run cut short (fewer frames than the scenario's), what had not
  // failed by then and whose span did not end is not reached.
  std::vector<ExpectationFailure> finish(std::uint64_t framesRun);
  std::vector<bool> held() const;    // per expectation, after finish
  std::vector<bool> reached() const; // per expectation, after finish

private:
  struct Progress {
    std::uint64_t firstFrame = 0, lastFrame = 0;
    bool failed = false;
    bool bannerSeen = false, statusSeen = false;
    std::vector<bool> calledSeen;
    std::uint64_t calls = 0;                            // of the native count and args are about
    std::vector<std::string> bannersShown, statusShown; // what was there instead, for messages
    bool closed = false;
    bool reached = true;
  };
  void fail(std::size_t index, const PluginFrame& sample, const std::string& what);
  void close(std::size_t index);
  std::string when(std::size_t index) const;

  const Scenario& scenario_;
  std::vector<Progress> progress_;
  std::vector<ExpectationFailure> failures_;
};
