// sim/cli/main.cpp - quillon-sim: run the plug-in through a scenario, or check a quillon.ini.
#include <CLI/CLI.hpp>
#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <tuple>

#include "sim/cli/ini_check.h"
#include "sim/cli/report.h"
#include "sim/cli/scenario_file.h"
#include "sim/pics/pics.h"

namespace fs = std::filesystem;

namespace {

struct RunCommand {
  std::string scenarioPath;
  bool quiet = false;
  std::string tracePath, csvPath, plotPath, pluginPath;
  std::vector<std::string> snapshots; // TIME=FILE
  std::string filmstrip;              // FROM:TO:STEP=FILE
};

#ifdef _WIN32
constexpr char pluginFileName[] = "quillon.asi";
fs::path thisProgram() {
  wchar_t path[32768];
  const DWORD length = GetModuleFileNameW(nullptr, path, std::size(path));
  return length ? fs::path(std::wstring(path, length)) : fs::path();
}
#else
constexpr char pluginFileName[] = "quillon.so";
fs::path thisProgram() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error);
}
#endif

// The plug-in beside this executable, where the build puts both.
std::string defaultPluginPath() {
  const fs::path self = thisProgram();
  return self.empty() ? pluginFileName : (self.parent_path() / pluginFileName).string();
}

int usageError(const std::string& message) {
  std::cerr << "quillon-sim: " << message << "\n";
  return 2;
}

// Output files may name folders that do not exist yet.
bool prepareOutput(const std::string& path, std::string& error) {
  const fs::path parent = fs::path(path).parent_path();
  std::error_code code;
  if (!parent.empty()) fs::create_directories(parent, code);
  if (code) error = "cannot create the folder " + parent.string() + ": " + code.message();
  return !code;
}

bool parseSnapshots(const RunCommand& command, const Scenario& scenario,
                    std::vector<std::pair<double, std::string>>& asks, std::string& error) {
  for (const std::string& ask : command.snapshots) {
    const std::size_t equals = ask.find('=');
    std::size_t used = 0;
    double time = -1;
    try {
      if (equals != std::string::npos) time = std::stod(ask.substr(0, equals), &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (equals == std::string::npos || used != equals || time < 0 || equals + 1 == ask.size()) {
      error = "--snapshot " + ask + ": write TIME=FILE.png, e.g. --snapshot 6.0=hud.png";
      return false;
    }
    if (scenario.frameAt(time) >= scenario.frameCount()) {
      error = "--snapshot " + ask + ": " + ask.substr(0, equals) +
              " s is past the end of the run (" + formatSeconds(scenario.duration) + " s)";
      return false;
    }
    asks.push_back({time, ask.substr(equals + 1)});
    if (!prepareOutput(asks.back().second, error)) return false;
  }
  return true;
}

int runCommand(const RunCommand& command) {
  Scenario scenario;
  try {
    scenario = command.scenarioPath.empty() ? parseScenario(demoScenarioText(), "demo.toml")
                                            : loadScenarioFile(command.scenarioPath);
  } catch (const ScenarioError& error) {
    std::cerr << error.what() << "\n";
    return 2;
  }
  const std::string plugin = command.pluginPath.empty() ? defaultPluginPath() : command.pluginPath;
  if (!fs::exists(plugin))
    return usageError("no plug-in at " + plugin + "; build it, or name it with --plugin PATH");

  std::vector<std::pair<double, std::string>> asks;
  std::string error;
  if (!parseSnapshots(command, scenario, asks, error)) return usageError(error);
  for (const std::string* path : {&command.tracePath, &command.csvPath, &command.plotPath})
    if (!path->empty() && !prepareOutput(*path, error)) return usageError(error);
  if (!command.plotPath.empty() && !command.plotPath.ends_with(".svg") &&
      !command.plotPath.ends_with(".png"))
    return usageError("--plot " + command.plotPath + ": the plot is written as .svg or .png");

  ObserverList observers;
  TimelinePrinter printer(std::cout);
  if (!command.quiet) {
    printHeading(std::cout, scenario);
    observers.add(&printer);
  }
  std::ofstream trace, csv;
  TraceWriter traceWriter(trace);
  if (!command.tracePath.empty()) {
    trace.open(command.tracePath, std::ios::binary | std::ios::trunc);
    if (!trace) return usageError("cannot write " + command.tracePath);
    observers.add(&traceWriter);
  }
  std::optional<CsvWriter> csvWriter;
  if (!command.csvPath.empty()) {
    csv.open(command.csvPath, std::ios::binary | std::ios::trunc);
    if (!csv) return usageError("cannot write " + command.csvPath);
    observers.add(&csvWriter.emplace(csv));
  }
  SnapshotCollector snapshots(scenario, asks);
  observers.add(&snapshots);
  FilmstripAsk stripAsk;
  if (!command.filmstrip.empty() &&
      (!parseFilmstrip(command.filmstrip, scenario, stripAsk, error) ||
       !prepareOutput(stripAsk.path, error)))
    return usageError(error);
  FilmstripCollector filmstrip(scenario, command.filmstrip.empty() ? FilmstripAsk{} : stripAsk);
  if (!command.filmstrip.empty()) observers.add(&filmstrip);
  PlotSummary plot(scenario);
  if (!command.plotPath.empty()) observers.add(&plot);

  const RunResult result = runScenario(
      scenario,
      {.pluginPath = plugin, .observer = &observers, .recordCalls = !command.tracePath.empty()});
  if (!result.setupError.empty()) return usageError(result.setupError);
  printOutcome(std::cout, scenario, result);

  bool written = true;
  auto report = [&](bool ok, const std::string& what) {
    if (!ok)
      std::cerr << "quillon-sim: " << error << "\n";
    else if (!command.quiet)
      std::cout << what << "\n";
    written = written && ok;
  };
  for (auto [stream, path, what] : {std::tuple{&trace, &command.tracePath, "trace: "},
                                    std::tuple{&csv, &command.csvPath, "csv: "}}) {
    if (path->empty()) continue;
    stream->close();
    error = "cannot write " + *path;
    report(static_cast<bool>(*stream), what + *path);
  }
  if (!command.plotPath.empty())
    report(writePlot(command.plotPath, plot, result.held, error), "plot: " + command.plotPath);
  for (SnapshotCollector::Request& request : snapshots.requests()) {
    if (!request.taken) continue; // the run stopped before that frame
    report(writeSnapshot(request.path, request.hud, error),
           "snapshot at " + formatSeconds(request.hud.time) + " s (frame " +
               std::to_string(request.hud.frame) + "): " + request.path);
  }
  if (filmstrip.framesTaken() > 0)
    report(filmstrip.write(error), "film strip: " + filmstrip.path());
  releasePictureCaches();
  if (!written) return 2;
  return result.exitCode();
}

} // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "quillon-sim: runs the Quillon plug-in in a simulated game, or checks a quillon.ini"};
  app.name("quillon-sim");
  app.require_subcommand(1);

  RunCommand run;
  CLI::App* runApp = app.add_subcommand(
      "run", "Run the plug-in through a scenario (the built-in demo drive when none is given) and "
             "print a timeline of what it did. Exit 0 when every expectation holds, 1 when one "
             "fails, 2 for a bad scenario or option.");
  runApp->add_option("scenario", run.scenarioPath, "Scenario file (TOML); see docs/scenarios.md")
      ->check(CLI::ExistingFile)
      ->type_name("SCENARIO.toml");
  runApp->add_flag("-q,--quiet", run.quiet, "Print only failures and the summary line");
  runApp->add_option("--trace", run.tracePath, "Write every native call, one JSON object a line")
      ->type_name("FILE.jsonl");
  runApp
      ->add_option("--csv", run.csvPath, "Write one row per frame: speed, reserve, what was drawn")
      ->type_name("FILE.csv");
  runApp->add_option("--plot", run.plotPath, "Draw speed and reserve over time (.svg or .png)")
      ->type_name("FILE");
  runApp
      ->add_option("--snapshot", run.snapshots, "The HUD of the frame at TIME seconds (repeatable)")
      ->type_name("TIME=FILE.png")
      ->allow_extra_args(false); // one TIME=FILE each time, so a scenario may follow
  runApp
      ->add_option("--filmstrip", run.filmstrip,
                   "The HUD every STEP seconds from FROM to TO, in one picture")
      ->type_name("FROM:TO:STEP=FILE.png");
  runApp
      ->add_option("--plugin", run.pluginPath,
                   std::string("The plug-in to load (default: ") + pluginFileName +
                       " beside quillon-sim)")
      ->type_name("PATH");

  std::string iniPath;
  bool json = false;
  CLI::App* iniApp = app.add_subcommand(
      "ini", "Read a quillon.ini exactly as the plug-in does and print the settings it ends up "
             "with; warnings for likely mistakes go to stderr. Exit 0, or 2 if it cannot be read.");
  iniApp->add_option("file", iniPath, "The quillon.ini to read")->required()->type_name("FILE");
  iniApp->add_flag("--json", json, "Print one JSON object with the seven settings");

  CLI::App* demoApp = app.add_subcommand(
      "demo", "Print the built-in demo scenario (a starting point for your own)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : 2;
  }
  if (*runApp) return runCommand(run);
  if (*iniApp) return runIniCommand(iniPath, json, std::cout, std::cerr);
  if (*demoApp) std::cout << demoScenarioText();
  return 0;
}
