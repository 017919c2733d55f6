// tests/sim/seen_run.h - one run of a scenario with what the plug-in saw written down: the
// native-call trace and the per-frame CSV, as run --trace and --csv write them.
// Errors: none thrown; the run's own result says why it stopped.
#pragma once
#include <sstream>
#include <string>

#include "sim/scenario/run_writers.h"
#include "sim/scenario/runner.h"

struct SeenRun {
  RunResult result;
  std::string trace, csv;
};

inline SeenRun runSeen(const Scenario& scenario) {
  std::ostringstream trace, csv;
  TraceWriter traceWriter(trace);
  CsvWriter csvWriter(csv);
  ObserverList both;
  both.add(&traceWriter);
  both.add(&csvWriter);
  SeenRun seen{
      runScenario(scenario, {.pluginPath = QUILLON_PLUGIN_PATH, .observer = &both}), {}, {}};
  seen.trace = trace.str();
  seen.csv = csv.str();
  return seen;
}
