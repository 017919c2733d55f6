// sim/cli/report.h - what a run leaves for people and tools: the timeline, the native-call trace
// (JSON lines) and the per-frame table (CSV).
#pragma once
#include <ostream>
#include <vector>

#include "sim/scenario/runner.h"

// The timeline (unless quiet), every failure and a summary line.
void printReport(std::ostream& out, const Scenario& scenario, const RunResult& result, bool quiet);

// One JSON object a line per native call: frame, tick, native, hash, args, result.
class TraceWriter : public FrameObserver {
public:
  explicit TraceWriter(std::ostream& out) : out_(out) {}
  void onFrame(const FrameSample&, const World&, const std::vector<CallRecord>& calls) override;

private:
  std::ostream& out_;
};

// Shortest text that reads back as the same float; "null" for NaN and infinity (not JSON).
std::string floatText(float value);

void writeCallJson(std::ostream& out, const CallRecord& call);

// frame,tick,speed,boostLevel,modActive,boostSteps,gaugeFill,statusText
void writeCsv(std::ostream& out, const std::vector<FrameSample>& samples);

// Passes every frame on to several observers.
class ObserverList : public FrameObserver {
public:
  void add(FrameObserver* observer) { observers_.push_back(observer); }
  void onFrame(const FrameSample& sample, const World& world,
               const std::vector<CallRecord>& calls) override {
    for (FrameObserver* observer : observers_)
      observer->onFrame(sample, world, calls);
  }

private:
  std::vector<FrameObserver*> observers_;
};
