// sim/cli/run_command.h - `quillon-sim run`: one scenario or many, with the files a run can write.
// Errors: a call that can fail returns false and sets its `error` to a message ready to print;
// a command returns its exit code (0, 1 a failed expectation, 2 bad input or a file not written).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "sim/core/user_path.h"

// TIME=FILE.png or FROM:TO:STEP=FILE.png: its file, after the first '=', fixed as every path
// option's is when the command line is read.
struct PictureOption {
  std::string written; // as typed
  UserPath file;       // empty when there is no '='
  PictureOption() = default;
  PictureOption(std::string typed); // implicit: CLI11 fills options of this type from their text
  bool empty() const { return written.empty(); }
};

struct RunCommand {
  std::vector<std::string> paths; // scenario files and folders of them; none: the demo drive
  bool quiet = false;
  UserPath plugin; // the plug-in to load
  UserPath trace, csv, events, plot, junit;
  UserPath report;                      // the report page, made from the events
  UserPath compare;                     // another run's events, shown beside this one on the page
  std::vector<PictureOption> snapshots; // TIME=FILE.png
  PictureOption filmstrip;              // FROM:TO:STEP=FILE.png
  std::vector<std::string> traceNatives; // the trace keeps only these natives' calls
  std::optional<double> traceFrom, traceTo;
};

// Runs every scenario, printing a timeline (unless quiet), the failures and a summary line for
// each, and a total when there are several. The exit code is the worst: 0 all held, 1 an
// expectation failed or the plug-in misbehaved, 2 a bad scenario file or option.
int runCommand(const RunCommand& command);

// For run --windows, before Wine starts: a refused option, or scenarios none of which loads, is
// answered here as quillon-sim.exe would answer it (its exit code); -1 when Wine is needed.
int refuseBeforeWine(const RunCommand& command);
