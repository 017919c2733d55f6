// sim/cli/report.h - what a run leaves for people, written as the run goes: the timeline and the
// outcome; for tools, run_writers.h.
// Errors: a call that can fail returns false and sets its `error` to a message ready to print;
// a command returns its exit code (0, 1 a failed expectation, 2 bad input or a file not written).
#pragma once
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/scenario/run_writers.h"
#include "sim/scenario/runner.h"

// The scenario's description and the timeline's heading.
void printHeading(std::ostream& out, const Scenario& scenario);

// The timeline, a line as each is settled.
class TimelinePrinter : public FrameObserver {
public:
  explicit TimelinePrinter(std::ostream& out) : out_(out) {}
  void onEntry(const TimelineEntry& entry) override;

private:
  std::ostream& out_;
};

// Every failure and the summary line: "N of M expectations held, K not reached", M the
// scenario's count. interrupted: a signal cut the run short (said instead of "ok").
void printOutcome(std::ostream& out, const Scenario& scenario, const RunResult& result,
                  bool interrupted = false);
