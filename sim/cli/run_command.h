// sim/cli/run_command.h - `quillon-sim run`: one scenario or many, with the files a run can write.
#pragma once
#include <optional>
#include <string>
#include <vector>

struct RunCommand {
  std::vector<std::string> paths; // scenario files and folders of them; none: the demo drive
  bool quiet = false;
  std::string pluginPath; // the plug-in to load
  std::string tracePath, csvPath, eventsPath, plotPath, junitPath;
  std::string reportPath; // the report page, made from the events
  std::vector<std::string> snapshots;    // TIME=FILE.png
  std::string filmstrip;                 // FROM:TO:STEP=FILE.png
  std::vector<std::string> traceNatives; // the trace keeps only these natives' calls
  std::optional<double> traceFrom, traceTo;
};

// Runs every scenario, printing a timeline (unless quiet), the failures and a summary line for
// each, and a total when there are several. The exit code is the worst: 0 all held, 1 an
// expectation failed or the plug-in misbehaved, 2 a bad scenario file or option.
int runCommand(const RunCommand& command);

// An output file goes into a folder that exists: a mistyped folder is refused, not made. False
// with a message naming the option.
bool checkOutput(const std::string& option, const std::string& path, std::string& error);
