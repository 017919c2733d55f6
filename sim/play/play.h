// sim/play/play.h - quillon-sim play: the plug-in driven live in a window, in real time on the
// virtual clock, and the drive kept as a scenario file.
// Errors: a call that can fail returns false and sets its `error` to a message ready to print;
// a command returns its exit code (0, 1 a failed expectation, 2 bad input or a file not written).
#pragma once
#include <ostream>
#include <string>

#include "sim/core/user_path.h"
#include "sim/scenario/scenario.h"

// Paths as typed, each resolved when given: the drive runs in a folder of its own.
struct PlayOptions {
  UserPath plugin;
  UserPath record;        // the drive as a scenario file; none when empty
  bool expectEnd = false; // the recording pins the end state in an expectation
  UserPath trace;         // every native call, as quillon-sim run --trace writes it
};

struct PlayCommand {
  std::string scenarioPath; // whose world to start from; none: the demo's
  PlayOptions options;
};

// quillon-sim play: loads the scenario, checks the plug-in and the output files, then plays.
int playCommand(const PlayCommand& command, std::ostream& out, std::ostream& err);

// Drives the plug-in from the scenario's starting world (its events and expectations are left
// out) until Esc, the window closing, Ctrl+C or SIGTERM. 0 when the drive ended and everything
// asked for was written; 1 when the plug-in misused the host; 2 without a display or when a
// file cannot be written.
int playScenario(const Scenario& start, const PlayOptions& options, std::ostream& out,
                 std::ostream& err);
