// sim/sweep/compare.h - runs scenario files through two quillon-sim builds and compares what each
// printed and wrote, line by line.
// Errors: a call that can fail returns false and sets its `error` to a message ready to print;
// a command returns its exit code (0, 1 a failed expectation, 2 bad input or a file not written).
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// One build's runner: the command that starts it (for the DLL: wine64 and quillon-sim.exe).
struct SweepSide {
  std::string name; // "linux", "windows": also the folder its outputs go to
  std::vector<std::string> command;
};

// Where two texts first part: a line number (from 1) and each side's line.
struct FirstDifference {
  std::size_t line = 0;
  std::string left, right; // "(no line)" past a text's end
};
std::optional<FirstDifference> firstDifference(const std::string& left, const std::string& right);

struct SweepTally {
  int scenarios = 0;
  std::uint64_t frames = 0;   // rows of the left side's CSV
  int differences = 0;        // outputs that differ, over all scenarios
  double seconds[2] = {0, 0}; // each side's CPU time, its children included
};

// Runs each scenario (a file in folder) through both sides with --trace, --csv and --events, and
// compares exit code, standard output, standard error and the files; prints each difference. The
// outputs stay in folder/<side>/.
SweepTally compareBuilds(const std::filesystem::path& folder,
                         const std::vector<std::string>& scenarios, const SweepSide (&sides)[2]);
