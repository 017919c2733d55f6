// sim/cli/under_wine.h - `quillon-sim run --windows` on Linux: the DLL's answer, through
// quillon-sim.exe under Wine.
// Errors: a call that can fail returns false and sets its `error` to a message ready to print;
// a command returns its exit code (0, 1 a failed expectation, 2 bad input or a file not written).
#pragma once
#include <filesystem>

// Finds wine64 and quillon-sim.exe, makes a Wine prefix the first time, and runs this command
// line (less --windows) there; its exit code, or 2 with the reason on stderr when that cannot be
// done.
int runUnderWine(int argc, char** argv, const std::filesystem::path& self);
