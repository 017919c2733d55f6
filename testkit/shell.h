// testkit/shell.h - a command line run through the shell to its end, for tests of the programs
// themselves: its exit code and everything it printed.
// Errors: nothing throws; a command that did not exit by itself has exitCode -1.
#pragma once
#include <string>

struct Outcome {
  int exitCode = -1;  // -1 when it did not exit by itself
  std::string output; // stdout and stderr together
};

Outcome runShell(const std::string& command);
