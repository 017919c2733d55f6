// sim/scenario/run_writers.h - what a run leaves for tools, written as the run goes: the
// native-call trace (JSON lines), the per-frame table (CSV) and the timeline as JSON lines
// (events); and one native call as JSON, for the report page too.
// Errors: nothing here fails; a stream's own state says whether it was written.
#pragma once
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/scenario/runner.h"

// Which calls a trace keeps: some natives only, and a span of time (seconds, inclusive).
struct TraceFilter {
  std::vector<std::string> natives; // empty: all
  std::optional<double> from, to;
};

// One JSON object a line per native call: frame, tick, native, hash, args, result.
class TraceWriter : public FrameObserver {
public:
  explicit TraceWriter(std::ostream& out, TraceFilter filter = {})
      : out_(out), filter_(std::move(filter)) {}
  void onFrame(const PluginFrame& sample, const World&,
               const std::vector<CallRecord>& calls) override;

private:
  std::ostream& out_;
  TraceFilter filter_;
};

void writeCallJson(std::ostream& out, const CallRecord& call);
// A call's arguments as a JSON array, and its result, as the trace writes them.
void writeCallArgs(std::ostream& out, const CallRecord& call);
void writeCallResult(std::ostream& out, const CallRecord& call);

// frame,tick,speed,boostLevel,modActive,boostSteps,gaugeFill,statusText: a row per frame.
class CsvWriter : public FrameObserver {
public:
  explicit CsvWriter(std::ostream& out);
  void onFrame(const PluginFrame& sample, const World&, const std::vector<CallRecord>&) override;

private:
  std::ostream& out_;
};

// One JSON object a line per timeline line: time, frame, kind, text and the line's own fields.
class EventsWriter : public FrameObserver {
public:
  explicit EventsWriter(std::ostream& out) : out_(out) {}
  void onEntry(const TimelineEntry& entry) override;

private:
  std::ostream& out_;
};

// Passes every frame and line on to several observers.
class ObserverList : public FrameObserver {
public:
  void add(FrameObserver* observer) { observers_.push_back(observer); }
  void onFrame(const PluginFrame& sample, const World& world,
               const std::vector<CallRecord>& calls) override {
    for (FrameObserver* observer : observers_)
      observer->onFrame(sample, world, calls);
  }
  void onEntry(const TimelineEntry& entry) override {
    for (FrameObserver* observer : observers_)
      observer->onEntry(entry);
  }

private:
  std::vector<FrameObserver*> observers_;
};
