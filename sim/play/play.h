// sim/play/play.h - quillon-sim play: the plug-in driven live from a browser page served on
// 127.0.0.1, in real time on the virtual clock, and the drive kept as a scenario file.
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
  int port = 0;           // the page's port; 0: any free one
  bool open = true;       // open the page in the default browser
  bool watch = false;     // load the plug-in again, from a copy, each time its file changes
};

struct PlayCommand {
  std::string scenarioPath; // whose world to start from; none: the demo's
  PlayOptions options;
};

// quillon-sim play: loads the scenario, checks the plug-in and the output files, then plays.
int playCommand(const PlayCommand& command, std::ostream& out, std::ostream& err);

// Drives the plug-in from the scenario's starting world (its events and expectations are left
// out) until the page's end button, Esc, the page closing, Ctrl+C or SIGTERM. The first line
// written to `out` is "play: " and the page's address. 0 when the drive ended and everything
// asked for was written; 1 when the plug-in misused the host; 2 when the port cannot be had or
// a file cannot be written.
int playScenario(const Scenario& start, const PlayOptions& options, std::ostream& out,
                 std::ostream& err);
