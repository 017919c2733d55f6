// sim/sweep/compare.cpp - both builds on the same scenario files, every output compared.
#include "sim/sweep/compare.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "sim/core/child_process.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
  // Binary mode keeps line endings byte for byte, so "\r\n" and "\n" compare as different.
  std::ifstream in(path, std::ios::binary);
  // A missing file reads as a marker, so an output written on only one side shows up as a
  // difference.
  if (!in) return "(no file)\n";
  return {std::istreambuf_iterator<char>(in), {}};
}

// at is moved past the line's newline for the next call; once at reaches the end, every call gives
// "(no line)".
std::string lineAt(const std::string& text, std::size_t& at) {
  if (at >= text.size()) return "(no line)";
  const std::size_t end = text.find('\n', at);
  std::string line = text.substr(at, end - at);
  // A last line without a newline is marked, so "x" and "x\n" differ at that line.
  if (end == std::string::npos) return at = text.size(), line + " (no line end)";
  at = end + 1;
  return line;
}

struct Finished {
  // The default of -1 stays when the child did not start.
  int exitCode = -1;
  double cpuSeconds = 0;
};

// Runs the command in the folder with its output in two files; the exit code, or -1 if it could
// not start or did not end normally.
Finished runIn(const fs::path& folder, const std::vector<std::string>& command,
               const std::string& out, const std::string& err) {
  Finished finished;
  const Child child = startChild(command, {.folder = folder, .output = out, .errors = err});
  if (child.started()) {
    const ChildEnd end = waitChild(child.pid);
    finished.exitCode = end.exitCode;
    // CPU time is given in microseconds and turned into seconds here.
    finished.cpuSeconds = end.cpuMicroseconds / 1e6;
  }
  return finished;
}

std::uint64_t linesAfterTheFirst(const std::string& text) {
  std::uint64_t lines = 0;
  for (char c : text)
    lines += c == '\n';
  // The header line is not counted: "h\n1\n2\n" has 3 newlines and gives 2, and a text with one
  // newline or none gives 0.
  return lines > 0 ? lines - 1 : 0;
}

} // namespace

std::optional<FirstDifference> firstDifference(const std::string& left, const std::string& right) {
  if (left == right) return std::nullopt;
  std::size_t atLeft = 0, atRight = 0;
  for (std::size_t line = 1;; ++line) {
    FirstDifference d{line, lineAt(left, atLeft), lineAt(right, atRight)};
    // It stops at the first line that differs, or when both texts are used up.
    if (d.left != d.right || (atLeft >= left.size() && atRight >= right.size())) return d;
  }
}

SweepTally compareBuilds(const fs::path& folder, const std::vector<std::string>& scenarios,
                         const SweepSide (&sides)[2]) {
  const std::pair<const char*, const char*> outputs[] = {
      {"--trace", ".trace.jsonl"}, {"--csv", ".csv"}, {"--events", ".events.jsonl"}};
  const char* const what[] = {"exit code", "standard output", "standard error",
                              "--trace",   "--csv",           "--events"};
  SweepTally tally;
  for (const std::string& scenario : scenarios) {
    const std::string stem = fs::path(scenario).stem().string();
    // Each side's six slots follow the order of `what`.
    std::string texts[2][6]; // exit code, stdout, stderr, then the files
    for (int side = 0; side < 2; ++side) {
      // Each side in its own folder, under the same names, so that what they print is alike.
      const fs::path own = folder / sides[side].name;
      fs::create_directories(own);
      std::vector<std::string> command = sides[side].command;
      // The child runs in folder/<side>, and the scenario lies in folder, one level up.
      command.insert(command.end(), {"run", "../" + scenario});
      for (const auto& [option, suffix] : outputs)
        command.insert(command.end(), {option, stem + suffix});
      const Finished finished =
          runIn(own, command, (own / (stem + ".out")).string(), (own / (stem + ".err")).string());
      tally.seconds[side] += finished.cpuSeconds;
      // The exit code is turned into text so it is compared like any output.
      texts[side][0] = "exit code " + std::to_string(finished.exitCode) + "\n";
      texts[side][1] = readFile(own / (stem + ".out"));
      texts[side][2] = readFile(own / (stem + ".err"));
      for (std::size_t i = 0; i < 3; ++i)
        texts[side][3 + i] = readFile(own / (stem + outputs[i].second));
    }
    ++tally.scenarios;
    // texts[0][4] is the left side's --csv file.
    tally.frames += linesAfterTheFirst(texts[0][4]); // the CSV's rows
    for (std::size_t i = 0; i < 6; ++i) {
      const auto d = firstDifference(texts[0][i], texts[1][i]);
      if (!d) continue;
      ++tally.differences;
      // Each differing output is counted once and only its first differing line is printed.
      std::printf("%s: %s differs at line %zu\n  %s: %s\n  %s: %s\n", scenario.c_str(), what[i],
                  d->line, sides[0].name.c_str(), d->left.c_str(), sides[1].name.c_str(),
                  d->right.c_str());
    }
  }
  return tally;
}
