// bench/passes_bench.cpp - times each kind of pass against the floor of opening and closing
// quillon.ini and prints the tables: the passes, led by the instructions counted for them outside
// this program, then the other figures, each held to its goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/c_runtime.h"
#include "sim/core/child_process.h"
#include "testkit/scenes.h"

namespace {

struct PassInstructions {
  long long plugin = 0, standIn = 0;
};

// Figures measured outside this program, and where to find the simulator; set from the command
// line.
struct Options {
  std::optional<long long> allocations; // plug-in allocations in the steady-state passes
  std::map<std::string, PassInstructions> instructions; // per pass, by scene name
  std::optional<long long> floorInstructions;           // the probe's fopen and fclose
  std::string dllPath;                                  // the release quillon.asi
  std::string simPath, scenarioPath; // quillon-sim and the mixed scenario of the whole run
  int wholeRuns = 3;                 // the fastest of these counts
};
Options options;

constexpr std::uint64_t wholeRunFrames = 216000; // one hour at 60 frames a second

// The host's open and close, which every pass makes: as Windows opens files, so on Linux with a
// check that quillon.ini is no directory.
void floorOpenClose(benchmark::State& state) {
  TempDir folder;
  folder.writeIni(defaultIni);
  for (auto _ : state) {
    std::FILE* file = crtFopen("quillon.ini", "r");
    benchmark::DoNotOptimize(file);
    if (file) crtFclose(file);
  }
}

void pass(benchmark::State& state, SceneKind kind) {
  Scene scene(kind, QUILLON_PLUGIN_PATH);
  if (const std::string wrong = scene.check(); !wrong.empty())
    return state.SkipWithError(
        ("not in the " + std::string(sceneName(kind)) + " state: " + wrong).c_str());
  for (auto _ : state)
    scene.runPass();
  if (!scene.host().ok()) state.SkipWithError(scene.host().error().c_str());
}

BENCHMARK(floorOpenClose)->Name("floor");
BENCHMARK_CAPTURE(pass, idle, SceneKind::Idle);
BENCHMARK_CAPTURE(pass, boosting, SceneKind::Boosting);
BENCHMARK_CAPTURE(pass, refill_only, SceneKind::RefillOnly);
BENCHMARK_CAPTURE(pass, missing_file, SceneKind::MissingFile);

// Keeps the fastest repetition of each benchmark, in CPU time (user and system): on a shared
// machine the slower ones and the time spent waiting for a core only add noise.
class FastestRunReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> fastestNs;
  std::map<std::string, std::string> errors;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name =
          run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
      if (run.error_occurred) errors[name] = run.error_message;
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double ns = run.GetAdjustedCPUTime() * nanosecondsPer(run.time_unit);
      auto [at, added] = fastestNs.try_emplace(name, ns);
      if (!added) at->second = std::min(at->second, ns);
    }
    ConsoleReporter::ReportRuns(runs);
  }

private:
  static double nanosecondsPer(benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kNanosecond:
      return 1.0;
    case benchmark::kMicrosecond:
      return 1e3;
    case benchmark::kMillisecond:
      return 1e6;
    case benchmark::kSecond:
      return 1e9;
    }
    return 1.0;
  }
};

std::string formatTime(double ns) {
  char text[32];
  if (ns < 1e3)
    std::snprintf(text, sizeof text, "%.0f ns", ns);
  else if (ns < 1e6)
    std::snprintf(text, sizeof text, "%.2f µs", ns / 1e3);
  else if (ns < 1e9)
    std::snprintf(text, sizeof text, "%.1f ms", ns / 1e6);
  else
    std::snprintf(text, sizeof text, "%.2f s", ns / 1e9);
  return text;
}

std::string formatCount(long long value) { // 12,345
  std::string digits = std::to_string(value), grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string formatRatio(double ratio) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", ratio);
  return text;
}

using Row = std::vector<std::string>; // one cell per column

std::string verdict(bool met) { return met ? "yes" : "**no**"; }

// CPU time (user and system) of one quiet run of the simulator, or nothing when it fails.
std::optional<double> timeWholeRun() {
  const std::vector<std::string> words = {options.simPath, "run", options.scenarioPath, "--quiet"};
  const Child child = startChild(words, {.output = "/dev/null"});
  if (!child.started()) {
    std::fprintf(stderr, "cannot start %s: %s\n", words[0].c_str(), std::strerror(child.error));
    return std::nullopt;
  }
  const ChildEnd end = waitChild(child.pid);
  if (end.exitCode != 0) {
    std::fprintf(stderr, "%s run %s --quiet failed (exit code %d, signal %d)\n", words[0].c_str(),
                 words[2].c_str(), end.exitCode, end.signal);
    return std::nullopt;
  }
  return end.cpuMicroseconds * 1e3;
}

// Joins the goals a row is held to, and their verdicts, in the same order.
struct Goals {
  std::string goal, met;
  void add(const std::string& what, bool isMet) {
    goal += (goal.empty() ? "" : "; ") + what;
    met += (met.empty() ? "" : "; ") + verdict(isMet);
  }
};

constexpr long long boostingInstructionGoal = 8000; // plug-in and stand-in together

// Instructions for a pass (plug-in, stand-in, total), then its time and ratio to the floor.
void addPassRows(std::vector<Row>& rows, const FastestRunReporter& reporter, double floorNs) {
  struct Pass {
    const char* benchmark;
    SceneKind kind;
    const char* label;
    double timeLimit;           // times the floor; 0 when there is only the figure to report
    long long instructionLimit; // total; 0 when there is only the figure to report
  };
  const Pass passes[] = {
      {"pass/idle", SceneKind::Idle, "idle pass (plug-in off)", 1.2, 0},
      {"pass/boosting", SceneKind::Boosting, "boosting pass (Shift+W, infinite reserve)", 1.5,
       boostingInstructionGoal},
      {"pass/refill_only", SceneKind::RefillOnly, "refill-only pass", 0, 0},
      {"pass/missing_file", SceneKind::MissingFile, "missing-file frame", 0, 0},
  };
  for (const Pass& pass : passes) {
    Row row = {pass.label, "", "", ""};
    Goals goals;
    if (const auto counted = options.instructions.find(sceneName(pass.kind));
        counted != options.instructions.end()) {
      const PassInstructions& count = counted->second;
      const long long total = count.plugin + count.standIn;
      row = {pass.label, formatCount(count.plugin), formatCount(count.standIn), formatCount(total)};
      if (pass.instructionLimit > 0)
        goals.add("total ≤ " + formatCount(pass.instructionLimit), total <= pass.instructionLimit);
    }
    if (const auto found = reporter.fastestNs.find(pass.benchmark);
        found != reporter.fastestNs.end()) {
      const double ratio = found->second / floorNs;
      row.insert(row.end(), {formatTime(found->second), formatRatio(ratio)});
      if (pass.timeLimit > 0)
        goals.add("≤ " + formatRatio(pass.timeLimit) + " × floor", ratio <= pass.timeLimit);
    } else {
      const auto error = reporter.errors.find(pass.benchmark);
      row.insert(row.end(), {"failed", ""});
      goals.add(error == reporter.errors.end() ? "timing failed" : error->second, false);
    }
    row.insert(row.end(), {goals.goal.empty() ? "—" : goals.goal, goals.met});
    rows.push_back(row);
  }
}

void addWholeRunRow(std::vector<Row>& rows, double floorNs) {
  if (options.simPath.empty()) return;
  std::optional<double> fastest;
  for (int run = 0; run < options.wholeRuns; ++run) {
    const std::optional<double> took = timeWholeRun();
    if (!took) break;
    fastest = std::min(fastest.value_or(std::numeric_limits<double>::max()), *took);
  }
  const char* label = "whole run: 216,000 frames, quillon-sim run --quiet";
  if (!fastest) {
    rows.push_back({label, "failed", "", "< 1 s", verdict(false)});
    return;
  }
  char time[64];
  std::snprintf(time, sizeof time, "%s (%s frames/s)", formatTime(*fastest).c_str(),
                formatCount(static_cast<long long>(wholeRunFrames / (*fastest / 1e9))).c_str());
  rows.push_back({label, time, formatRatio(*fastest / (floorNs * wholeRunFrames)), "< 1 s",
                  verdict(*fastest < 1e9)});
}

void addFigureRows(std::vector<Row>& rows) {
  if (options.allocations)
    rows.push_back({"heap allocations by plug-in code, 10,000 frames per state",
                    formatCount(*options.allocations), "", "0",
                    verdict(*options.allocations == 0)});
  if (!options.dllPath.empty()) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(options.dllPath, error);
    if (error) {
      rows.push_back({"release quillon.asi size", "missing", "", "≤ 256 KiB", verdict(false)});
    } else {
      char size[64];
      std::snprintf(size, sizeof size, "%.1f KiB (%s bytes)", bytes / 1024.0,
                    formatCount(static_cast<long long>(bytes)).c_str());
      rows.push_back(
          {"release quillon.asi size", size, "", "≤ 256 KiB", verdict(bytes <= 256 * 1024)});
    }
  }
}

void printTable(const Row& header, const std::vector<Row>& rows) {
  const auto printRow = [](const Row& row) {
    for (const std::string& cell : row)
      std::printf("| %s ", cell.c_str());
    std::printf("|\n");
  };
  printRow(header);
  printRow(Row(header.size(), "---"));
  for (const Row& row : rows)
    printRow(row);
}

// "boosting:3001:7323": a pass's scene name, then its plug-in and stand-in instructions.
void takeInstructions(const std::string& value) {
  const auto first = value.find(':'), second = value.rfind(':');
  if (first == std::string::npos || first == second) throw std::invalid_argument(value);
  options.instructions[value.substr(0, first)] = {
      std::stoll(value.substr(first + 1, second - first - 1)),
      std::stoll(value.substr(second + 1))};
}

// Takes our own options out of argv, leaving Google Benchmark's.
bool takeOptions(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto valueOf = [&](const char* name) -> std::optional<std::string> {
      const std::string prefix = std::string(name) + "=";
      if (argument.rfind(prefix, 0) != 0) return std::nullopt;
      return argument.substr(prefix.size());
    };
    try {
      if (auto value = valueOf("--allocations"))
        options.allocations = std::stoll(*value);
      else if (auto value = valueOf("--instructions"))
        takeInstructions(*value);
      else if (auto value = valueOf("--floor-instructions"))
        options.floorInstructions = std::stoll(*value);
      else if (auto value = valueOf("--dll"))
        options.dllPath = *value;
      else if (auto value = valueOf("--sim"))
        options.simPath = *value;
      else if (auto value = valueOf("--scenario"))
        options.scenarioPath = *value;
      else if (auto value = valueOf("--whole-runs"))
        options.wholeRuns = std::stoi(*value);
      else
        argv[kept++] = argv[i];
    } catch (const std::exception&) {
      std::fprintf(stderr, "quillon_bench: %s: not a number, or not KIND:PLUGIN:STANDIN\n",
                   argument.c_str());
      return false;
    }
  }
  argc = kept;
  if (options.simPath.empty() != options.scenarioPath.empty()) {
    std::fprintf(stderr, "quillon_bench: --sim and --scenario go together\n");
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (!takeOptions(argc, argv)) return 2;
  // Repetitions interleaved across benchmarks, so a busy moment on the machine hits all of them.
  std::vector<char*> arguments(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=5";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  char minTime[] = "--benchmark_min_time=0.2";
  arguments.insert(arguments.begin() + 1, {repetitions, interleaving, minTime}); // later flags win
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 2;

  FastestRunReporter reporter;
  reporter.SetOutputStream(&std::cerr); // the table alone goes to stdout
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto floor = reporter.fastestNs.find("floor");
  if (floor == reporter.fastestNs.end()) {
    std::fprintf(stderr, "quillon_bench: the floor was not measured\n");
    return 1;
  }
  const std::string floorInstructions =
      options.floorInstructions ? formatCount(*options.floorInstructions) : "";
  std::vector<Row> passes = {{"floor: fopen + fclose of quillon.ini", "", "", floorInstructions,
                              formatTime(floor->second), "1.00", "—", ""}};
  addPassRows(passes, reporter, floor->second);
  printTable({"pass", "plug-in instructions", "stand-in instructions", "total instructions",
              "CPU time", "× floor", "goal", "met"},
             passes);
  std::vector<Row> figures;
  addWholeRunRow(figures, floor->second);
  addFigureRows(figures);
  std::printf("\n");
  printTable({"benchmark", "figure", "× floor", "goal", "met"}, figures);
  return 0;
}
