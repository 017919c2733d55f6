// sim/cli/main.cpp - quillon-sim: run the plug-in through a scenario, drive it live, or check a
// quillon.ini.
#include <CLI/CLI.hpp>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h> // after windows.h, which it needs
#endif

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "quillon_version.h"
#include "sim/scenario/ini_check.h"
#include "sim/cli/run_command.h"
#include "sim/scenario/suggest.h"
#include "sim/pics/pictures.h"
#include "sim/report/page.h"
#include "sim/scenario_file/scenario_file.h"
#include "sim/play/play.h"
#ifndef _WIN32
#include "sim/cli/under_wine.h"
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr char pluginFileName[] = "quillon.asi";
// Returns an empty path when the call fails (length 0); defaultPluginPath then falls back to the
// bare file name.
fs::path thisProgram() {
  wchar_t path[32768];
  const DWORD length = GetModuleFileNameW(nullptr, path, std::size(path));
  return length ? fs::path(std::wstring(path, length)) : fs::path();
}
#else
constexpr char pluginFileName[] = "quillon.so";
// The error_code overload returns an empty path on failure instead of throwing.
fs::path thisProgram() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error);
}
#endif

// The plug-in beside this executable, where the build puts both.
std::string defaultPluginPath() {
  const fs::path self = thisProgram();
  // When this program cannot be located, the bare name is used, which resolves against the current
  // folder.
  return self.empty() ? pluginFileName : utf8Text(self.parent_path() / pluginFileName);
}

#ifdef _WIN32
// Two calls: the first measures the UTF-8 length, the second fills a string of exactly that size.
// An empty input gives an empty string.
std::string utf8Of(std::wstring_view wide) {
  std::string text(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                      static_cast<int>(text.size()), nullptr, nullptr);
  return text;
}

// The names in `folder` (as typed, empty for the current one, ending in its separator) that
// `pattern` matches as Windows matches it; only folders when `folders`. In the order dir lists
// them: by name, case aside.
std::vector<std::string> matching(const std::string& folder, const std::string& pattern,
                                  bool folders) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(utf8Path(folder + pattern).c_str(), &found);
  // A pattern that matches nothing gives an empty list; expandWildcards then drops that prefix.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name = found.cFileName;
    // "." and ".." are always skipped. When folders is true, files are skipped too, because more
    // path follows the part being matched.
    if (name == L"." || name == L".." ||
        (folders && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)))
      continue;
    names.push_back(utf8Of(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // Compared as wide text without case, so names that differ only in case stay next to each other.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return _wcsicmp(utf8Path(a).c_str(), utf8Path(b).c_str()) < 0;
  });
  return names;
}

// An argument with * or ? in it, expanded as Windows programs expand theirs (the shell leaves it
// to them), in any of its folders too: the files it matches, each written as typed but for the
// wildcards; as typed when it matches nothing, for the message that names it.
std::vector<std::string> expandWildcards(const std::string& typed) {
  // Options and arguments with no wildcard pass through unchanged.
  if (typed.starts_with("-") || typed.find_first_of("*?") == std::string::npos) return {typed};
  // sofar holds every prefix built so far. For "logs\*\a?.toml", "logs\" is added as typed, "*" is
  // matched against folders in it, and "a?.toml" is matched in each of those; the last part may
  // match any entry.
  std::vector<std::string> sofar{""};
  std::size_t start = 0;
  while (start <= typed.size() && !sofar.empty()) {
    const std::size_t end = std::min(typed.find_first_of("\\/", start), typed.size());
    const std::string part = typed.substr(start, end - start);
    const std::string separator = end < typed.size() ? typed.substr(end, 1) : "";
    std::vector<std::string> next;
    for (const std::string& folder : sofar) {
      if (part.find_first_of("*?") == std::string::npos) {
        next.push_back(folder + part + separator);
        continue;
      }
      for (const std::string& name : matching(folder, part, !separator.empty()))
        next.push_back(folder + name + separator);
    }
    sofar = std::move(next);
    start = end + 1;
  }
  return sofar.empty() ? std::vector<std::string>{typed} : sofar;
}

// The command line as the user typed it, read wide and turned into UTF-8 here, once, whatever
// the system's code page; wildcards expanded.
std::vector<std::string> commandLine() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  // A failed CommandLineToArgvW leaves wide null and the result empty. The program name (i == 0)
  // is never expanded.
  for (int i = 0; wide && i < count; ++i)
    for (std::string& each : i == 0 ? std::vector<std::string>{utf8Of(wide[i])}
                                    : expandWildcards(utf8Of(wide[i])))
      arguments.push_back(std::move(each));
  // Frees the block that CommandLineToArgvW allocated; the UTF-8 copies are already made.
  LocalFree(wide);
  return arguments;
}
#endif

// "run, play, ini, demo, help": the subcommands this build has.
std::string subcommandList(const CLI::App& app) {
  std::string list;
  for (const CLI::App* sub : app.get_subcommands({}))
    list += (list.empty() ? "" : ", ") + sub->get_name();
  return list;
}

// A first word that is not an option must be a subcommand; say which words are.
bool knownSubcommand(const CLI::App& app, int argc, char** argv) {
  // No word, or an option first, is left for CLI11 to judge.
  if (argc < 2 || argv[1][0] == '-') return true;
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands({}))
    names.push_back(sub->get_name());
  // Only an exact name is accepted; anything else gets a suggestion from didYouMean and the full
  // list.
  if (std::find(names.begin(), names.end(), argv[1]) != names.end()) return true;
  std::cerr << "quillon-sim: unknown subcommand \"" << argv[1] << "\"" << didYouMean(argv[1], names)
            << " (subcommands: " << subcommandList(app) << "; see quillon-sim --help)\n";
  return false;
}

// A time in seconds from the start of the run, said plainly when it is not one.
const CLI::Validator seconds(
    [](std::string& text) -> std::string {
      double value = 0;
      const char* end = text.data() + text.size();
      // The whole text must be consumed, so "1.5s" is refused; isfinite refuses "inf" and "nan".
      // An empty string returned means the value is accepted.
      const auto [stop, fault] = std::from_chars(text.data(), end, value);
      if (fault != std::errc() || stop != end || !std::isfinite(value))
        return "\"" + text + "\" is not a time in seconds";
      return value < 0 ? text + " s is before the start of the run" : std::string();
    },
    "", "seconds"); // no description: help would show it after the type, as SECONDS:SECONDS

// CLI11's words for an option given twice name no option; these do.
int parseError(const CLI::App& app, const CLI::ParseError& error) {
  const std::string what = error.what();
  // The option's name is taken as the text before the first ':' in CLI11's message.
  if (error.get_name() == "ArgumentMismatch" && what.find("At Most 1") != std::string::npos) {
    std::cerr << "quillon-sim: " << what.substr(0, what.find(':'))
              << " is given more than once; give it once\n";
    return 2;
  }
  // app.exit prints the message and returns a code. Help and version return 0 and stay 0; every
  // other error becomes 2.
  return app.exit(error) == 0 ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Line ends as the Linux build writes them, so both print the same bytes; UTF-8 bytes, which a
  // console shows as such.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
  // pointers points into the strings of arguments, so both must live until parse is done, which
  // they do for the whole of main.
  std::vector<std::string> arguments = commandLine();
  std::vector<char*> pointers;
  for (std::string& argument : arguments)
    pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  // An empty list means CommandLineToArgvW failed; the argv the C runtime built is kept.
  if (!arguments.empty()) { // else the C runtime's reading, the best there is
    argc = static_cast<int>(arguments.size());
    argv = pointers.data();
  }
#endif
  CLI::App app{
      "quillon-sim: runs the Quillon plug-in in a simulated game, or checks a quillon.ini"};
  app.name("quillon-sim");
  // "/path" is a path on every build, not a Windows-style option (CLI11's default on Windows).
  app.allow_windows_style_options(false);
  // Exactly one subcommand must be given; none or two is a parse error.
  app.require_subcommand(1);
  app.set_version_flag("--version", "quillon-sim " QUILLON_VERSION);

  RunCommand run;
  CLI::App* runApp = app.add_subcommand(
      "run", "Run the plug-in through a scenario (the built-in demo drive when none is given) and "
             "print a timeline of what it did. Exit 0 when every expectation holds, 1 when one "
             "fails, 2 for a bad scenario or option.");
  runApp
      ->add_option("scenarios", run.paths,
                   "Scenario files (TOML; see docs/scenarios.md) and folders of them")
      ->type_name("SCENARIO.toml|FOLDER");
  runApp->add_flag("-q,--quiet", run.quiet, "Print only failures and the summary line");
  runApp->add_option("--trace", run.trace, "Write every native call, one JSON object a line")
      ->type_name("FILE.jsonl");
  runApp
      ->add_option("--csv", run.csv, "Write one row per frame: speed, reserve, what was drawn")
      ->type_name("FILE.csv");
  runApp->add_option("--trace-natives", run.traceNatives, "The trace keeps only these natives")
      ->delimiter(',')
      ->type_name("NAME,...");
  runApp->add_option("--trace-from", run.traceFrom, "The trace starts at this time (seconds)")
      ->check(seconds)
      ->type_name("SECONDS");
  runApp->add_option("--trace-to", run.traceTo, "The trace ends after this time (seconds)")
      ->check(seconds)
      ->type_name("SECONDS");
  runApp
      ->add_option("--events", run.events,
                   "Write the timeline, one JSON object a line, with the settings read")
      ->type_name("FILE.jsonl");
  runApp
      ->add_option("--report", run.report,
                   "Write one HTML page to look through the run in a browser, offline")
      ->type_name("FILE.html");
  runApp->add_option("--compare", run.compare, "With --report: another run's events file, shown beside this one")
      ->type_name("OTHER.jsonl");
  runApp->add_option("--plot", run.plot, "Draw speed and reserve over time (.svg or .png)")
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
      ->add_option("--plugin", run.plugin,
                   std::string("The plug-in to load (default: ") + pluginFileName +
                       " beside quillon-sim)")
      ->type_name("PATH");
  runApp
      ->add_option("--junit", run.junit,
                   "Write JUnit XML for CI: a test case per expectation of every scenario")
      ->type_name("FILE.xml");

  // picturesUnavailable returns null when pictures can be drawn; otherwise its reason goes into
  // the run help's footer.
  if (const char* noPictures = picturesUnavailable())
    runApp->footer(std::string("--plot, --snapshot and --filmstrip: ") + noPictures + ".");
#ifndef _WIN32
  bool underWine = false;
  // Declared only on non-Windows builds, so the option exists only where Wine is needed.
  runApp->add_flag("--windows", underWine,
                   "Run through quillon-sim.exe under Wine, so the Windows DLL (quillon.asi) "
                   "gives the answer; Wine and its prefix are found or made by quillon-sim");
#endif

  PlayCommand play;
  bool noOpen = false;
  CLI::App* playApp = app.add_subcommand(
      "play", "Drive the plug-in live from a browser page, from the scenario's starting world (the "
              "demo's when none is given), in real time; the page lists the keys. The first line "
              "printed is the page's address (127.0.0.1 only, with a token only that page has). "
              "The page's end button, Esc, closing the page, Ctrl+C or SIGTERM end the drive.");
  playApp->add_option("scenario", play.scenarioPath, "Scenario file whose world to start from")
      ->type_name("SCENARIO.toml");
  playApp
      ->add_option("--record", play.options.record,
                   "Write the drive as a scenario file that quillon-sim run replays")
      ->type_name("OUT.toml");
  playApp
      ->add_flag("--expect-end", play.options.expectEnd,
                 "The recording ends with an expectation pinning the reserve, speed and switch")
      ->needs("--record");
  playApp->add_option("--trace", play.options.trace, "Write every native call, as run does")
      ->type_name("FILE.jsonl");
  playApp
      ->add_option("--plugin", play.options.plugin,
                   std::string("The plug-in to load (default: ") + pluginFileName +
                       " beside quillon-sim)")
      ->type_name("PATH");
  // 0 is allowed and means any free port, as the help text says.
  playApp->add_option("--port", play.options.port, "The page's port on 127.0.0.1 (0: any free one)")
      ->check(CLI::Range(0, 65535))
      ->type_name("PORT");
  playApp->add_flag("--no-open", noOpen, "Print the page's address without opening a browser");
  playApp->add_flag("--watch", play.options.watch,
                    "When the plug-in's file changes (a rebuild), unload it and load the new build "
                    "(from a copy) into the same drive");

  UserPath iniPath;
  bool json = false;
  CLI::App* iniApp = app.add_subcommand(
      "ini", "Let the plug-in read a quillon.ini and print the settings it ends up with; warnings "
             "for likely mistakes, and what the game will do, go to stderr. Exit 0, or 2 if it "
             "cannot be read.");
  iniApp->add_option("file", iniPath, "The quillon.ini to read")->required()->type_name("FILE");
  iniApp->add_flag("--json", json, "Print one JSON object with the seven settings");
  UserPath iniPlugin;
  iniApp
      ->add_option("--plugin", iniPlugin,
                   std::string("The plug-in that reads it (default: ") + pluginFileName +
                       " beside quillon-sim)")
      ->type_name("PATH");

  UserPath reportEvents, reportCompare, reportPage;
  CLI::App* reportApp = app.add_subcommand(
      "report", "Make the HTML page of a run from its saved --events file (either build's). "
                "Exit 0, or 2 if the file cannot be read or is not a whole events file.");
  reportApp->add_option("events", reportEvents, "The run's events file")
      ->required()
      ->type_name("EVENTS.jsonl");
  reportApp->add_option("compare", reportCompare, "A second run's events file: both on one page")
      ->type_name("OTHER.jsonl");
  reportApp->add_option("-o,--output", reportPage, "The page to write")
      ->required()
      ->type_name("FILE.html");

  CLI::App* demoApp = app.add_subcommand(
      "demo", "Print the built-in demo scenario (a starting point for your own)");
  std::string helpTopic;
  CLI::App* helpApp = app.add_subcommand("help", "Print this help, or a subcommand's");
  helpApp->add_option("subcommand", helpTopic, "A subcommand's name")->type_name("SUBCOMMAND");

  // Checked before parse, so an unknown first word gets this program's message rather than
  // CLI11's.
  if (!knownSubcommand(app, argc, argv)) return 2;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return parseError(app, error);
  }
  if (*helpApp) {
    const CLI::App* topic = &app;
    // get_subcommand throws OptionNotFound for a name it does not know; that becomes exit 2 with
    // the list.
    if (!helpTopic.empty()) try {
        topic = app.get_subcommand(helpTopic);
      } catch (const CLI::OptionNotFound&) {
        std::cerr << "quillon-sim: no subcommand \"" << helpTopic << "\" (" << subcommandList(app)
                  << ")\n";
        return 2;
      }
    // Formatted directly: App::help() would show the help subcommand's own text, or "Usage: run".
    const std::string usage = topic == &app ? app.get_name() : "quillon-sim " + topic->get_name();
    std::cout << app.get_formatter()->make_help(topic, usage, CLI::AppFormatMode::Normal);
    return 0;
  }
  if (*runApp) {
#ifndef _WIN32
    if (underWine) {
      if (run.plugin.empty()) run.plugin = defaultPluginPath(); // never loaded: nothing runs here
      // refuseBeforeWine returns an exit code to stop with, or a negative value to go on to Wine.
      if (const int refused = refuseBeforeWine(run); refused >= 0) return refused;
      // The original argc and argv are passed on, so the Windows build sees the same command.
      return runUnderWine(argc, argv, thisProgram());
    }
#endif
    if (run.plugin.empty()) run.plugin = defaultPluginPath();
    return runCommand(run);
  }
  if (*playApp) {
    if (play.options.plugin.empty()) play.options.plugin = defaultPluginPath();
    // The browser is opened unless --no-open was given.
    play.options.open = !noOpen;
    return playCommand(play, std::cout, std::cerr);
  }
  // With no --plugin, the plug-in beside this program is named, as for run and play.
  if (*iniApp)
    return runIniCommand(iniPath, iniPlugin.empty() ? defaultPluginPath() : iniPlugin.fileText(), json,
                         std::cout, std::cerr);
  if (*reportApp)
    return reportCommand(reportEvents, reportCompare, reportPage, std::cout, std::cerr);
  // demo prints the built-in scenario's text and falls through to exit 0, as does any subcommand
  // not handled above.
  if (*demoApp) std::cout << demoScenarioText();
  return 0;
}
