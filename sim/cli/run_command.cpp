// sim/cli/run_command.cpp - runs the scenarios asked for, streams each run's outputs, and adds
// up the results.
#include "sim/cli/run_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <tuple>

#include "sim/scenario/ini_check.h"
#include "sim/core/interrupt.h"
#include "sim/cli/junit.h"
#include "sim/cli/report.h"
#include "sim/scenario_file/run_setup.h"
#include "sim/scenario/suggest.h"
#include "sim/core/catalogue.h"
#include "sim/core/output_file.h"
#include "sim/core/temp_dir.h"
#include "sim/pics/pictures.h"
#include "sim/report/page.h"
#include "sim/report/page_data.h"
#include "sim/scenario/format.h"
#include "sim/scenario/tracking.h"
#include "sim/scenario_file/scenario_file.h"

namespace fs = std::filesystem;

namespace {

int usageError(const std::string& message) {
  std::cerr << "quillon-sim: " << message << "\n";
  return 2;
}

// A file found under a folder, joined as the folder was typed: with '/' on Linux; on Windows
// with '\\', unless the folder was typed with '/' alone.
std::string underFolder(const std::string& folder, const fs::path& file) {
  const std::u8string generic = file.lexically_relative(utf8Path(folder)).generic_u8string();
  std::string relative(generic.begin(), generic.end());
  char separator = '/';
#ifdef _WIN32
  if (folder.find('\\') != std::string::npos || folder.find('/') == std::string::npos)
    separator = '\\';
#endif
  std::replace(relative.begin(), relative.end(), '/', separator);
  const bool ends = !folder.empty() && (folder.back() == '/' || folder.back() == separator);
  return folder + (ends ? "" : std::string(1, separator)) + relative;
}

// A scenario to run, or a name that stood for one and cannot be read: one bad file among the
// rest, reported in its turn.
struct ScenarioPath {
  std::string file;
  std::string error;
};

// Every file named, and every .toml file under each folder named, in path order per folder.
std::vector<ScenarioPath> collectScenarios(const std::vector<std::string>& paths) {
  std::vector<ScenarioPath> scenarios;
  for (const std::string& path : paths) {
    std::error_code code;
    const fs::path folder = utf8Path(path);
    if (!fs::is_directory(folder, code)) {
      scenarios.push_back(
          {path, fs::exists(folder, code) ? "" : path + ": no such scenario file or folder"});
      continue;
    }
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(folder, code);
         !code && it != fs::recursive_directory_iterator(); it.increment(code))
      if (it->path().extension() == ".toml" && it->is_regular_file(code))
        found.push_back(underFolder(path, it->path()));
    if (code || found.empty()) {
      scenarios.push_back({path, path + (code ? ": cannot read the folder: " + code.message()
                                              : ": no .toml scenario files in this folder")});
      continue;
    }
    std::sort(found.begin(), found.end());
    for (std::string& file : found)
      scenarios.push_back({std::move(file), {}});
  }
  return scenarios;
}

struct SnapshotAsk {
  std::string written; // as the option said it
  std::optional<double> time; // none: "end", the run's last frame
  UserPath path;
};

bool parseSnapshot(const PictureOption& option, SnapshotAsk& snapshot, std::string& error) {
  const std::string& ask = option.written;
  const std::string said = "--snapshot " + ask + ": ";
  const std::size_t equals = ask.find('=');
  if (equals == std::string::npos || equals == 0 || option.file.empty()) {
    error = said + "write TIME=FILE.png, e.g. --snapshot 6.0=hud.png";
    return false;
  }
  const std::string time = ask.substr(0, equals);
  const char* end = time.data() + time.size();
  double seconds = 0.0;
  const auto [stop, fault] = std::from_chars(time.data(), end, seconds);
  if (time != "end") snapshot.time = seconds;
  if (time != "end" && (fault != std::errc() || stop != end || !std::isfinite(seconds)))
    error = said + "\"" + time + "\" is not a time in seconds, nor \"end\"";
  else if (seconds < 0)
    error = said + time + " s is before the start of the run";
  else if (!ask.ends_with(".png"))
    error = said + "a snapshot is written as .png";
  snapshot.written = ask;
  snapshot.path = option.file;
  return error.empty() && checkOutput("--snapshot", snapshot.path, error);
}

bool checkTraceFilter(const RunCommand& c, std::string& error) {
  if (c.trace.empty() && (!c.traceNatives.empty() || c.traceFrom || c.traceTo)) {
    error = "--trace-natives, --trace-from and --trace-to choose what --trace FILE.jsonl keeps; "
            "there is no --trace";
    return false;
  }
  for (const std::string& name : c.traceNatives)
    if (!findNative(name)) {
      error = "--trace-natives: no native called \"" + name + "\"" + didYouMean(name, nativeNames());
      return false;
    }
  if (c.traceFrom && c.traceTo && *c.traceFrom > *c.traceTo) {
    error = "--trace-from " + generalText(*c.traceFrom) + " is after --trace-to " +
            generalText(*c.traceTo);
    return false;
  }
  return true;
}

// --compare OTHER.jsonl: read for the report page, so only with one. That no output is it is
// checkRunFiles's, as for every file a run reads.
bool checkCompare(const RunCommand& c, std::string& error) {
  if (c.compare.empty() || !c.report.empty()) return true;
  error = "--compare " + c.compare.typed() +
          ": it is shown on the report page; add --report FILE.html";
  return false;
}

// Everything that can be wrong with the options, found before anything runs.
// noPictures: why the build that runs them draws no pictures, or null.
bool checkOptions(const RunCommand& c, std::size_t scenarios, std::vector<SnapshotAsk>& snapshots,
                  const char* noPictures, std::string& error) {
  const bool oneRunOutputs = !c.trace.empty() || !c.csv.empty() || !c.events.empty() ||
                             !c.plot.empty() || !c.snapshots.empty() || !c.filmstrip.empty() ||
                             !c.report.empty();
  if (scenarios > 1 && oneRunOutputs) {
    error = "--trace, --csv, --events, --plot, --snapshot, --filmstrip and --report write the files "
            "of one run, and " +
            std::to_string(scenarios) + " scenarios were given";
    return false;
  }
  if (noPictures && (!c.plot.empty() || !c.snapshots.empty() || !c.filmstrip.empty())) {
    error = std::string(!c.plot.empty()        ? "--plot: "
                        : !c.snapshots.empty() ? "--snapshot: "
                                               : "--filmstrip: ") +
            noPictures;
    return false;
  }
  const std::string& plot = c.plot.typed();
  if (!plot.empty() && !plot.ends_with(".svg") && !plot.ends_with(".png")) {
    error = "--plot " + plot + ": the plot is written as .svg or .png";
    return false;
  }
  for (const PictureOption& ask : c.snapshots)
    if (!parseSnapshot(ask, snapshots.emplace_back(), error)) return false;
  return checkTraceFilter(c, error) && checkOutput("--trace", c.trace, error) &&
         checkOutput("--csv", c.csv, error) && checkOutput("--events", c.events, error) &&
         checkOutput("--plot", c.plot, error) && checkOutput("--filmstrip", c.filmstrip.file, error) &&
         checkOutput("--junit", c.junit, error) && checkOutput("--report", c.report, error) &&
         checkCompare(c, error);
}

// The settings files a scenario copies in: read while it runs.
std::vector<std::string> iniFilesOf(const Scenario& scenario) {
  std::vector<std::string> files;
  if (scenario.iniFile) files.push_back(*scenario.iniFile);
  for (const ScenarioEvent& event : scenario.events)
    if (event.iniFile) files.push_back(*event.iniFile);
  return files;
}

// No output is a file the runs read or another output, and each can be written: found before
// the first run, not after a long one.
bool checkRunFiles(const RunCommand& c, const std::vector<ScenarioPath>& files,
                   const std::vector<SnapshotAsk>& snapshots, std::string& error) {
  OutputPlan plan;
  for (auto [option, path] : {std::pair{"--trace", &c.trace}, {"--csv", &c.csv},
                              {"--events", &c.events}, {"--plot", &c.plot},
                              {"--filmstrip", &c.filmstrip.file}, {"--report", &c.report},
                              {"--junit", &c.junit}})
    plan.writes(option, *path);
  for (const SnapshotAsk& snapshot : snapshots)
    plan.writes("--snapshot", snapshot.path);
  if (!plan.writesAny()) return true; // no scenario need be read twice
  plan.reads("the plug-in", c.plugin);
  if (!c.compare.empty()) plan.reads("the compared run's events", c.compare);
  for (const ScenarioPath& file : files) {
    if (!file.error.empty() || file.file.empty()) continue;
    plan.reads("the scenario", file.file);
    try {
      for (const std::string& ini : iniFilesOf(loadScenarioFile(file.file)))
        plan.reads("the iniFile of " + file.file + ",", ini);
    } catch (const ScenarioError&) { // said in its turn
    }
  }
  return plan.check(error);
}

struct Totals {
  int scenarios = 0, ok = 0, failed = 0, bad = 0;
  int expectations = 0, held = 0, notReached = 0;
  int interruptedBy = 0; // the signal that cut a run short or left a scenario unrun; 0 if none
};

// Why the JUnit file skips an expectation the run never decided.
std::string notReachedText(const Scenario& scenario, const RunResult& result, std::size_t index,
                           bool interrupted) {
  const std::string stopped = interrupted ? "interrupted" : "stopped";
  if (scenario.frameAt(scenario.expectations[index].from) >= result.summary.frames)
    return "not reached: the run was " + stopped + " before it";
  // the time of the last frame run, as "interrupted at" says it
  return "not reached: the run was " + stopped + " at " +
         formatSeconds(scenario.timeOf(result.summary.frames - 1)) +
         " s, before the end of its span";
}

void addCases(const Scenario& scenario, const RunResult& result, bool interrupted,
              JUnitSuite& suite) {
  if (!result.pluginError.empty()) suite.cases.push_back({"plug-in", 0, result.pluginError, {}});
  for (std::size_t i = 0; i < scenario.expectations.size(); ++i) {
    const Expectation& e = scenario.expectations[i];
    JUnitCase c{"line " + std::to_string(e.line) + ", " + describeExpectation(e), e.line, {}, {}};
    for (const ExpectationFailure& failure : result.failures)
      if (failure.expectation == i) c.failure = failure.message;
    if (i < result.reached.size() && !result.reached[i])
      c.skipped = notReachedText(scenario, result, i, interrupted);
    suite.cases.push_back(std::move(c));
  }
}

// One scenario (the demo when file is empty) with the files asked for; its exit code.
class OneRun {
public:
  OneRun(const RunCommand& command, const std::vector<SnapshotAsk>& snapshots)
      : c_(command), snapshots_(snapshots) {}

  int run(const ScenarioPath& path, JUnitSuite& suite, Totals& totals) {
    const std::string& file = path.file;
    if (!path.error.empty()) {
      suite = {file, file, path.error, {}};
      return usageError(path.error);
    }
    Scenario scenario;
    try {
      scenario = loadRunScenario(file);
    } catch (const ScenarioError& error) {
      std::cerr << error.what() << "\n";
      suite = {file, file, error.what(), {}};
      return 2;
    }
    suite.name = scenario.name;
    suite.file = scenario.source;
    PictureAsks asks{.plot = c_.plot,
                     .snapshots = {},
                     .filmstrip = c_.filmstrip.written,
                     .filmstripFile = c_.filmstrip.file};
    for (const SnapshotAsk& ask : snapshots_) {
      // A snapshot is of a frame: the one starting at or after the time, the last at the latest.
      if (ask.time && scenario.frameAt(*ask.time) >= scenario.frameCount())
        return fail(suite, "--snapshot " + ask.written + ": " +
                               ask.written.substr(0, ask.written.find('=')) +
                               " s is after the last frame" + lastFrameRule(scenario) +
                               "; --snapshot end=FILE.png takes the last frame");
      asks.snapshots.push_back(
          {ask.time.value_or(scenario.timeOf(scenario.frameCount() - 1)), ask.path});
    }
    std::string error;
    const std::unique_ptr<RunPictures> pictures = collectPictures(scenario, asks, error);
    if (!pictures) return fail(suite, error);
    return execute(scenario, *pictures, suite, totals);
  }

private:
  int fail(JUnitSuite& suite, const std::string& message) {
    suite.error = message;
    return usageError(message);
  }

  static bool open(OutputFile& file, const UserPath& path, std::string& error) {
    return path.empty() || file.open(path, error);
  }

  int execute(const Scenario& scenario, RunPictures& pictures, JUnitSuite& suite, Totals& totals) {
    // The page is made from the events: without --events, from a file of its own in a folder of
    // its own, never beside the report (which may be a device, or in a folder of someone else's).
    // Declared before the streams, so they are closed before it goes.
    std::optional<TempDir> ownEventsFolder;
    if (c_.events.empty() && !c_.report.empty())
      ownEventsFolder.emplace(TempDir::StayOutside, "quillon-report");
    const UserPath eventsPath =
        ownEventsFolder ? UserPath(ownEventsFolder->file("events.jsonl").string()) : c_.events;
    OutputFile trace, csv, events;
    std::string error;
    if (!open(trace, c_.trace, error) || !open(csv, c_.csv, error) ||
        !open(events, eventsPath, error)) {
      if (ownEventsFolder) // say which file the user asked for, and why it cannot be made
        error = "cannot write " + c_.report.typed() + ": no working folder for it: " +
                (ownEventsFolder->error().empty() ? error : ownEventsFolder->error());
      return fail(suite, error);
    }
    ObserverList observers;
    TimelinePrinter printer(std::cout);
    if (!c_.quiet) observers.add(&printer);
    TraceWriter traceWriter(trace.stream(), {c_.traceNatives, c_.traceFrom, c_.traceTo});
    if (!c_.trace.empty()) observers.add(&traceWriter);
    std::optional<CsvWriter> csvWriter;
    if (!c_.csv.empty()) observers.add(&csvWriter.emplace(csv.stream()));
    EventsWriter eventsWriter(events.stream());
    std::optional<PageDataWriter> pageData;
    if (!eventsPath.empty()) {
      observers.add(&eventsWriter);
      observers.add(&pageData.emplace(events.stream(), scenario));
    }
    observers.add(&pictures);

    ScenarioRun run(scenario, {.pluginPath = c_.plugin.fileText(),
                               .observer = &observers,
                               .recordCalls = !c_.trace.empty() || pageData,
                               .explainSettings = iniWarningTexts});
    if (run.start()) { // a plug-in that cannot load says so without a heading above it
      if (!c_.quiet) printHeading(std::cout, scenario);
      std::cout.flush(); // the run has begun, for whoever waits on its output
      while (!interruptSignal() && run.step()) {
      }
    }
    const int signal = run.over() ? 0 : interruptSignal();
    if (signal)
      std::cout << "interrupted at " << formatSeconds(run.lastSample().time) << " s (frame "
                << run.lastSample().frame << ")\n";
    totals.interruptedBy = totals.interruptedBy ? totals.interruptedBy : signal;
    RunResult result = run.finish();
    // The process's exit code, as far as the run decides it: an interrupted one ends the command.
    if (pageData)
      pageData->finish(result, signal ? interruptedExitCode(signal) : result.exitCode());
    if (!result.setupError.empty()) return fail(suite, result.setupError);
    printOutcome(std::cout, scenario, result, signal != 0);
    addCases(scenario, result, signal != 0, suite);
    totals.expectations += result.summary.expectations;
    totals.held += static_cast<int>(std::count(result.held.begin(), result.held.end(), true));
    totals.notReached +=
        static_cast<int>(std::count(result.reached.begin(), result.reached.end(), false));

    bool written = true;
    auto report = [&](bool ok, const std::string& what) {
      if (!ok)
        std::cerr << "quillon-sim: " << error << "\n";
      else if (!c_.quiet)
        std::cout << what << "\n";
      written = written && ok;
    };
    bool eventsWritten = true;
    for (auto [file, path, what] :
         {std::tuple{&trace, &c_.trace, "trace: "}, std::tuple{&csv, &c_.csv, "csv: "},
          std::tuple{&events, &c_.events, "events: "}}) {
      if (path->empty()) continue;
      const bool ok = file->commit(error);
      report(ok, what + path->typed());
      if (file == &events) eventsWritten = ok;
    }
    if (!c_.report.empty()) {
      if (ownEventsFolder) eventsWritten = events.commit(error);
      if (!eventsWritten) // the page is made from the events
        error = "cannot write " + c_.report.typed() + ": " +
                (ownEventsFolder ? events.cause() : "its events file was not written");
      report(eventsWritten && writeReportPage(eventsPath, c_.report, error, c_.compare),
             "report: " + c_.report.typed());
    }
    pictures.write(result, [&](bool ok, const std::string& what, const std::string& why) {
      error = why;
      report(ok, what);
    });
    return written ? result.exitCode() : 2;
  }

  const RunCommand& c_;
  const std::vector<SnapshotAsk>& snapshots_;
};

void printTotal(const Totals& t) {
  std::cout << "total: " << t.scenarios << " scenarios, " << t.ok << " ok, " << t.failed
            << " FAILED, " << t.bad << " not run (bad file or option); " << t.held << " of "
            << t.expectations << " expectation" << (t.expectations == 1 ? "" : "s") << " held"
            << (t.notReached ? ", " + std::to_string(t.notReached) + " not reached" : "") << "\n";
}

} // namespace

int runCommand(const RunCommand& command) {
  std::vector<ScenarioPath> files = collectScenarios(command.paths);
  std::vector<SnapshotAsk> snapshots;
  std::string error;
  if (files.empty()) files.push_back({}); // the demo
  if (!checkOptions(command, files.size(), snapshots, picturesUnavailable(), error))
    return usageError(error);
  if (!checkPlugin(command.plugin, error) || !checkRunFiles(command, files, snapshots, error))
    return usageError(error);

  std::vector<JUnitSuite> suites;
  Totals totals;
  int worst = 0;
  watchInterrupts();
  for (const ScenarioPath& file : files) {
    if (interruptSignal()) { // what is left is not run, and said so
      totals.interruptedBy = totals.interruptedBy ? totals.interruptedBy : interruptSignal();
      suites.push_back(
          {file.file, file.file, {}, {{"run", 0, {}, "not run: interrupted before it"}}});
      continue;
    }
    if (totals.scenarios++ && !command.quiet) std::cout << "\n";
    const int code = OneRun(command, snapshots).run(file, suites.emplace_back(), totals);
    (code == 0 ? totals.ok : code == 1 ? totals.failed : totals.bad)++;
    worst = std::max(worst, code);
  }
  releasePictureCaches();
  if (files.size() > 1) printTotal(totals);
  if (!command.junit.empty()) {
    OutputFile junit;
    std::string why;
    if (junit.open(command.junit, why)) {
      writeJUnit(junit.stream(), suites);
      junit.commit(why);
    }
    if (!why.empty()) return std::max(worst, usageError(why));
    if (!command.quiet) std::cout << "junit: " << command.junit.typed() << "\n";
  }
  return totals.interruptedBy ? interruptedExitCode(totals.interruptedBy) : worst;
}

PictureOption::PictureOption(std::string typed) : written(std::move(typed)) {
  if (const std::size_t equals = written.find('='); equals != std::string::npos)
    file = written.substr(equals + 1);
}

int refuseBeforeWine(const RunCommand& command) {
  std::vector<ScenarioPath> files = collectScenarios(command.paths);
  std::vector<SnapshotAsk> snapshots;
  std::string error;
  if (!checkOptions(command, std::max<std::size_t>(files.size(), 1), snapshots, noPicturesOnWindows,
                    error))
    return usageError(error);
  if (files.empty()) return -1; // the demo loads
  for (const ScenarioPath& file : files) {
    if (!file.error.empty()) continue;
    try {
      loadScenarioFile(file.file);
      return -1; // one loads: the .exe runs them all
    } catch (const ScenarioError&) {
    }
  }
  return runCommand(command); // not one loads: said here as the .exe would say it
}
