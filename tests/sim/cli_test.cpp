// The quillon-sim command as users run it: exit codes, messages and the files it writes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/core/child_process.h"
#include "sim/core/temp_dir.h"
#include "testkit/shell.h"

namespace fs = std::filesystem;

namespace {

class CliTest : public ::testing::Test {
public:
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

protected:
  void SetUp() override { ASSERT_EQ(folder_.error(), ""); }

  std::string file(const std::string& name, const std::string& text = {}) {
    const fs::path path = dir_ / name;
    if (!text.empty()) std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  // From the folder given, or the test's own.
  static Outcome run(const std::string& arguments, const fs::path& from = {}) {
    const std::string cd = from.empty() ? "" : "cd '" + from.string() + "' && ";
    return runShell(cd + QUILLON_SIM_PATH + " " + arguments);
  }

  TempDir folder_{TempDir::StayOutside, "quillon-cli-test"};
  const fs::path dir_ = folder_.path();
};

// Starts the command in the folder, waits until its output shows the run has begun (a first
// line, or the text given), sends it the signal and reads the rest; its exit code and all it
// printed.
Outcome interruptCommand(const std::vector<std::string>& words, int signal, const fs::path& from,
                         const std::string& begun = "\n") {
  const Child child =
      startChild(words, {.folder = from, .errorsToOutput = true, .pipeOutput = true});
  Outcome outcome;
  if (!child.started()) return outcome;
  char buffer[4096];
  bool signalled = false;
  for (ssize_t got; (got = read(child.outputPipe, buffer, sizeof buffer)) > 0;) {
    outcome.output.append(buffer, static_cast<std::size_t>(got));
    if (!signalled && outcome.output.find(begun) != std::string::npos)
      signalled = kill(child.pid, signal) == 0;
  }
  close(child.outputPipe);
  outcome.exitCode = waitChild(child.pid).exitCode;
  return outcome;
}

Outcome interruptRun(const std::vector<std::string>& arguments, int signal, const fs::path& from) {
  std::vector<std::string> words{QUILLON_SIM_PATH, "run"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return interruptCommand(words, signal, from);
}

// A scenario a day long that an interrupt cuts short, and what every interrupted run leaves: its
// exit code, the line that says where, a CSV of whole rows and JUnit marking what did not run.
const char* const dayLong = "duration = 86400\n[[event]]\nat = 0\nkeyTap = \"F5\"\n"
                            "[[expect]]\nat = 0.5\nmodActive = true\n"
                            "[[expect]]\nat = 80000\nmodActive = true\n";

// A CSV file of whole rows, each of the header's columns.
void expectWholeRows(const std::string& csv) {
  const std::string rows = CliTest::read(csv);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), '\n');
  std::istringstream lines(rows);
  std::string header, line;
  std::getline(lines, header);
  const auto columns = [](const std::string& row) { return std::count(row.begin(), row.end(), ','); };
  while (std::getline(lines, line))
    ASSERT_EQ(columns(line), columns(header)) << line;
}

void expectEndedWhole(const Outcome& outcome, int code, const std::string& csv,
                      const std::string& junit) {
  EXPECT_EQ(outcome.exitCode, code) << outcome.output;
  EXPECT_NE(outcome.output.find("\ninterrupted at "), std::string::npos) << outcome.output;
  expectWholeRows(csv);
  const std::string xml = CliTest::read(junit);
  EXPECT_NE(xml.find("<skipped message=\"not reached: the run was interrupted before it\"/>"),
            std::string::npos)
      << xml;
}

} // namespace

TEST_F(CliTest, BadScenarioIsExitTwoWithFileAndLine) {
  const std::string path = file("bad.toml", "duration = 2\nspeeed = 3\n");
  const Outcome outcome = run("run " + path);
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.output, path + ":2: unknown key \"speeed\" in the scenario\n");
}

// The run works in a folder of its own: a relative --plugin still means the caller's folder.
TEST_F(CliTest, RelativePluginPathIsTheCallersFolders) {
  const std::string scenario = file("short.toml", "duration = 0.1\n");
  const fs::path from = dir_ / "here";
  fs::create_directories(from / "sub");
  for (const char* typed : {"q.so", "sub/q.so", "../q.so"}) {
    fs::copy_file(QUILLON_PLUGIN_PATH, from / typed);
    const Outcome outcome = run("run --quiet --plugin " + std::string(typed) + " " + scenario, from);
    EXPECT_EQ(outcome.exitCode, 0) << typed << "\n" << outcome.output;
    fs::remove(from / typed); // so a run cannot find one left by the case before
  }
}

// Every file option means the file the user named from where they stand, though the run works in
// a folder of its own; what is printed is the name as typed.
TEST_F(CliTest, RelativeOutputPathsAreTheCallersFolders) {
  const std::string scenario = file("short.toml", "duration = 2\n");
  const fs::path from = dir_ / "here";
  fs::create_directories(from / "sub");
  const std::pair<std::string, std::string> options[] = {
      {"--trace ", "t.jsonl"},   {"--csv ", "f.csv"},        {"--events ", "e.jsonl"},
      {"--plot ", "p.svg"},      {"--plot ", "p.png"},       {"--snapshot 1=", "h.png"},
      {"--snapshot end=", "e.png"},      {"--filmstrip 0:1:0.5=", "s.png"},
      {"--junit ", "j.xml"},             {"--report ", "r.html"}};
  for (const auto& [option, name] : options)
    for (const char* folder : {"", "sub/", "../"}) {
      const std::string typed = folder + name;
      const fs::path expected = from / typed;
      fs::remove(expected);
      const Outcome outcome = run("run " + option + typed + " " + scenario, from);
      EXPECT_EQ(outcome.exitCode, 0) << option << typed << "\n" << outcome.output;
      EXPECT_TRUE(fs::exists(expected) && fs::file_size(expected) > 0) << option << typed;
      EXPECT_NE(outcome.output.find(": " + typed + "\n"), std::string::npos)
          << option << typed << "\n" << outcome.output;
    }
}

// A file that cannot be written is never a success, and the message names it as typed. The disk
// fills up at 1 KB (a file-size limit, SIGXFSZ ignored so a write fails with EFBIG instead of
// killing the run); where the system has /dev/full, writing to it must fail alike and leave it
// the device it was (a page renamed over it would put a plain file there).
TEST_F(CliTest, AnOutputThatCannotBeWrittenIsNeverExitZero) {
  std::string expectations; // enough of them for a JUnit file over the limit
  for (int i = 0; i < 20; ++i) expectations += "[[expect]]\nat = 1\nmodActive = false\n";
  const std::string scenario = file("short.toml", "duration = 2\n" + expectations);
  const std::pair<std::string, std::string> options[] = {
      {"--trace ", "t.jsonl"},       {"--csv ", "f.csv"},      {"--events ", "e.jsonl"},
      {"--junit ", "j.xml"},         {"--report ", "r.html"},  {"--plot ", "p.svg"},
      {"--plot ", "p.png"},          {"--snapshot 1=", "h.png"},
      {"--filmstrip 0:1:0.5=", "s.png"}};
  for (const auto& [option, name] : options) {
    const Outcome outcome = runShell("cd '" + dir_.string() + "' && trap '' XFSZ && ulimit -f 2 && " +
                                     QUILLON_SIM_PATH + " run -q " + option + name + " " + scenario);
    EXPECT_EQ(outcome.exitCode, 2) << option << name << "\n" << outcome.output;
    EXPECT_NE(outcome.output.find("cannot write " + name), std::string::npos)
        << option << name << "\n" << outcome.output;
  }
  struct stat device {};
  if (stat("/dev/full", &device) != 0 || !S_ISCHR(device.st_mode)) return;
  for (const char* option : {"--trace", "--csv", "--events", "--junit", "--report"}) {
    const Outcome outcome = run(std::string("run -q ") + option + " /dev/full " + scenario);
    EXPECT_EQ(outcome.exitCode, 2) << option << "\n" << outcome.output;
    EXPECT_NE(outcome.output.find("cannot write /dev/full"), std::string::npos) << outcome.output;
    ASSERT_TRUE(stat("/dev/full", &device) == 0 && S_ISCHR(device.st_mode)) << option;
  }
}

TEST_F(CliTest, FailedExpectationIsExitOneAndSaysWhere) {
  const std::string path =
      file("fail.toml", "duration = 1\n[[expect]]\nat = 0.5\nmodActive = true\n");
  const std::string snapshot = file("at-half.png");
  const Outcome outcome = run("run --quiet --snapshot 0.5=" + snapshot + " " + path); // file last
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_TRUE(fs::exists(snapshot));
  EXPECT_NE(outcome.output.find("FAILED " + path +
                                ":2: at 0.500 s (frame 30): expected modActive true, got false"),
            std::string::npos)
      << outcome.output;
  EXPECT_NE(outcome.output.find("fail: FAILED, 0 of 1 expectation held"), std::string::npos)
      << outcome.output;
}

TEST_F(CliTest, DemoWritesTimelineTraceTablePlotAndSnapshot) {
  const std::string trace = file("out/trace.jsonl"), csv = file("out/frames.csv");
  const std::string plot = file("out/plot.svg"), snapshot = file("pics/hud.png");
  fs::create_directories(dir_ / "out");
  fs::create_directories(dir_ / "pics");
  const Outcome outcome = run("run --trace " + trace + " --csv " + csv + " --plot " + plot +
                              " --snapshot 3.0=" + snapshot);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  for (const char* line :
       {"switched ON, banner \"QUILLON ACTIVATED", "boosting for", "switched OFF", "demo: ok",
        "plot: ", "snapshot at 3.000 s (frame 180): "})
    EXPECT_NE(outcome.output.find(line), std::string::npos) << line;
  EXPECT_EQ(read(trace).rfind("{\"frame\":1,\"tick\":3600016,\"native\":\"PLAYER_PED_ID\","
                              "\"hash\":\"0xD80958FC74E988A6\",\"args\":[],\"result\":1}\n",
                              0),
            0u);
  EXPECT_EQ(read(csv).rfind(
                "frame,tick,speed,boostLevel,modActive,boostSteps,gaugeFill,statusText\n0,", 0),
            0u);
  EXPECT_NE(read(plot).find("<svg"), std::string::npos);
  EXPECT_EQ(read(snapshot).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(CliTest, BadOptionsAreExitTwo) {
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {"run --snapshot 25=x.png",
       "--snapshot 25=x.png: 25 s is after the last frame: the run lasts 20 s, its last frame "
       "starts at 19.983 s; --snapshot end=FILE.png takes the last frame"},
      {"run --snapshot 19.99=x.png", "19.99 s is after the last frame: the run lasts 20 s"},
      {"run --snapshot x.png", "--snapshot x.png: write TIME=FILE.png"},
      {"run --plot x.jpg", "--plot x.jpg: the plot is written as .svg or .png"},
      {"run --plugin /nonexistent.so", "no plug-in at /nonexistent.so"},
      {"run --frobnicate", "--frobnicate"},
      {"", "A subcommand is required"},
      {"bogus", "unknown subcommand \"bogus\" (subcommands: run, "},
      {"rnu", "unknown subcommand \"rnu\"; did you mean \"run\"?"},
      {"run --snapshot 2=x.jpg", "--snapshot 2=x.jpg: a snapshot is written as .png"},
      {"run --snapshot -1=x.png", "--snapshot -1=x.png: -1 s is before the start of the run"},
      {"run --snapshot soon=x.png",
       "--snapshot soon=x.png: \"soon\" is not a time in seconds, nor \"end\""},
      {"run --trace-natives DRAW_RECT", "there is no --trace"},
      {"run --trace t.jsonl --trace-natives DRAW_RECTS", "no native called \"DRAW_RECTS\""},
      {"run --trace t.jsonl --trace-from 5 --trace-to 2", "--trace-from 5 is after --trace-to 2"},
      {"run --csv x.csv " QUILLON_SOURCE_DIR "/scenarios/demo.toml " QUILLON_SOURCE_DIR
       "/scenarios/demo.toml",
       "--trace, --csv, --events, --plot, --snapshot, --filmstrip and --report write the files of one run, "
       "and 2 scenarios were given"},
      {"run /nonexistent.toml", "/nonexistent.toml: no such scenario file or folder"},
      {"run --trace t.jsonl --trace-from -1", "--trace-from: -1 s is before the start of the run"},
      {"run --trace t.jsonl --trace-to abc", "--trace-to: \"abc\" is not a time in seconds"},
      {"run --plot a.svg --plot b.svg", "--plot is given more than once; give it once"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.exitCode, 2) << c.arguments;
    EXPECT_NE(outcome.output.find(c.message), std::string::npos) << c.arguments << "\n"
                                                                 << outcome.output;
  }
}

// A file that is no plug-in stops the run before its timeline begins: the reason alone is printed.
TEST_F(CliTest, APluginThatCannotLoadIsTheOnlyThingSaid) {
  const std::string notAPlugin = file("notes.so", "not a shared object\n");
  const Outcome outcome = run("run --plugin " + notAPlugin);
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.output.rfind("quillon-sim: cannot load " + notAPlugin + ": ", 0), 0u)
      << outcome.output;
  EXPECT_EQ(outcome.output.find("what happened"), std::string::npos) << outcome.output;
}

TEST_F(CliTest, OutputFoldersThatDoNotExistAreRefusedNotMade) {
  const std::string missing = (dir_ / "no-such-folder").string();
  for (const std::string& option :
       {"--trace " + missing + "/t.jsonl", "--csv " + missing + "/f.csv",
        "--events " + missing + "/e.jsonl", "--plot " + missing + "/p.svg",
        "--snapshot 1=" + missing + "/h.png", "--junit " + missing + "/j.xml"}) {
    const Outcome outcome = run("run " + option);
    EXPECT_EQ(outcome.exitCode, 2) << option;
    EXPECT_NE(outcome.output.find("the folder " + missing + " does not exist"), std::string::npos)
        << option << "\n"
        << outcome.output;
    EXPECT_FALSE(fs::exists(missing)) << option;
  }
}

TEST_F(CliTest, VersionAndHelp) {
  const Outcome version = run("--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, "quillon-sim " QUILLON_VERSION_EXPECTED "\n");
  for (const auto& [help, usage] : {std::pair{"help", "Usage: quillon-sim [OPTIONS] SUBCOMMAND"},
                                    {"help run", "Usage: quillon-sim run [OPTIONS]"},
                                    {"--help", "Usage: quillon-sim [OPTIONS] SUBCOMMAND"}}) {
    const Outcome outcome = run(help);
    EXPECT_EQ(outcome.exitCode, 0) << help;
    EXPECT_NE(outcome.output.find(usage), std::string::npos) << help << outcome.output;
  }
  // A time option shows the one form it takes (not SECONDS:SECONDS, which reads as a span).
  const Outcome help = run("help run");
  for (const char* option : {"--trace-from SECONDS ", "--trace-to SECONDS "})
    EXPECT_NE(help.output.find(option), std::string::npos) << help.output;
}

TEST_F(CliTest, ManyScenariosGiveASummaryEachATotalAndTheWorstExitCode) {
  file("ok.toml", "duration = 1\n[[expect]]\nat = 0.5\nmodActive = false\n");
  file("sub/fail.toml", "");
  fs::create_directories(dir_ / "sub");
  file("sub/fail.toml", "duration = 1\n[[expect]]\nat = 0.5\nmodActive = true\n[[expect]]\n"
                        "from = 0\nto = 1\nnoStatus = true\n");
  file("sub/notes.txt", "not a scenario");
  const std::string junit = file("results.xml");
  Outcome outcome = run("run --quiet --junit " + junit + " " + dir_.string());
  EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
  EXPECT_NE(outcome.output.find("ok: ok, 1 of 1 expectation held"), std::string::npos);
  EXPECT_NE(outcome.output.find("fail: FAILED, 0 of 2 expectations held"), std::string::npos);
  EXPECT_NE(outcome.output.find("total: 2 scenarios, 1 ok, 1 FAILED, 0 not run (bad file or "
                                "option); 1 of 3 expectations held"),
            std::string::npos)
      << outcome.output;
  const std::string xml = read(junit);
  EXPECT_NE(xml.find("<testsuites name=\"quillon-sim\" tests=\"3\" failures=\"2\" errors=\"0\">"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<testcase name=\"line 2, at 0.500 s: modActive false\" classname=\"ok\""),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<failure message=\"from 0.000 to 1.000 s, first at 0.017 s (frame 1): "
                     "expected no status text, got &quot;-= File quillon.ini not found."),
            std::string::npos)
      << xml;

  // A bad file among good ones: the others still run, and the exit code is 2.
  const std::string bad = file("bad.toml", "duration = 1\nspeeed = 3\n");
  outcome = run("run --quiet --junit " + junit + " " + dir_.string() + "/ok.toml " + bad);
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_NE(outcome.output.find(bad + ":2: unknown key \"speeed\""), std::string::npos);
  EXPECT_NE(outcome.output.find("total: 2 scenarios, 1 ok, 0 FAILED, 1 not run"), std::string::npos)
      << outcome.output;
  EXPECT_NE(read(junit).find("<error message=\"" + bad + ":2: unknown key &quot;speeed&quot;"),
            std::string::npos);

  // A missing file, or a folder with no scenarios, is one bad file among the rest too.
  fs::create_directories(dir_ / "empty");
  for (const std::string& missing : {dir_.string() + "/missing.toml", dir_.string() + "/empty"}) {
    outcome = run("run -q --junit " + junit + " " + missing + " " + dir_.string() + "/ok.toml");
    EXPECT_EQ(outcome.exitCode, 2) << missing;
    EXPECT_NE(outcome.output.find("quillon-sim: " + missing + ": no"), std::string::npos)
        << outcome.output;
    EXPECT_NE(outcome.output.find("ok: ok, 1 of 1 expectation held"), std::string::npos)
        << outcome.output;
    EXPECT_NE(outcome.output.find("total: 2 scenarios, 1 ok, 0 FAILED, 1 not run"),
              std::string::npos)
        << outcome.output;
    EXPECT_NE(read(junit).find("<error message=\"" + missing + ": no"), std::string::npos)
        << read(junit);
  }
}

TEST_F(CliTest, TraceKeepsTheNativesAndTimesAsked) {
  const std::string trace = file("t.jsonl");
  const Outcome outcome = run("run --quiet --trace " + trace +
                              " --trace-natives SET_VEHICLE_FORWARD_SPEED,DRAW_RECT "
                              "--trace-from 5 --trace-to 5.5");
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  std::istringstream lines(read(trace));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_TRUE(line.find("\"native\":\"SET_VEHICLE_FORWARD_SPEED\"") != std::string::npos ||
                line.find("\"native\":\"DRAW_RECT\"") != std::string::npos)
        << line;
    const int frame = std::stoi(line.substr(line.find(':') + 1));
    EXPECT_GE(frame, 300); // 5 s at 60 frames a second
    EXPECT_LE(frame, 330);
  }
  EXPECT_GT(count, 0);
}

// Ctrl+C or SIGTERM in the middle of a long run: every file ends at a whole record, the JUnit
// file says what did not run, and the exit code is the shell's for that signal.
TEST_F(CliTest, AnInterruptedRunEndsItsFilesAndSaysWhere) {
  const std::string scenario = file("long.toml", dayLong);
  const std::string csv = file("frames.csv"), junit = file("results.xml");
  const std::string events = file("events.jsonl"), plot = file("plot.svg");
  const std::string page = file("report.html");
  for (const auto& [signal, code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    fs::remove(csv);
    fs::remove(junit);
    const Outcome outcome = interruptRun({"--csv", csv, "--junit", junit, "--events", events,
                                          "--plot", plot, "--report", page, scenario},
                                         signal, dir_);
    expectEndedWhole(outcome, code, csv, junit);
    EXPECT_EQ(read(events).back(), '\n');
    // The page tells an expectation the run never came to from one that failed: the second is
    // never reached; the first held, or was not reached either (when the signal came first).
    const std::string written = read(events);
    const std::string expectLines = written.substr(std::min(written.find("{\"kind\":\"expect\""), written.size()));
    EXPECT_NE(expectLines.find("\"text\":\"at 80000.000 s: modActive true\",\"held\":false,"
                               "\"reached\":false}"),
              std::string::npos)
        << expectLines;
    EXPECT_EQ(expectLines.find("\"held\":false}"), std::string::npos) << expectLines;
    EXPECT_NE(read(page).find("\"reached\":false"), std::string::npos);
    EXPECT_NE(read(plot).find("</svg>"), std::string::npos);
  }
  // Of several scenarios, those after the interrupted one are not run, and said so.
  const Outcome outcome = interruptRun({"--junit", junit, scenario, scenario}, SIGINT, dir_);
  EXPECT_EQ(outcome.exitCode, 130) << outcome.output;
  EXPECT_NE(read(junit).find("<skipped message=\"not run: interrupted before it\"/>"),
            std::string::npos)
      << read(junit);
}

namespace {

// A day's drive interrupted at 576 s, after the key W's tap the test waits for: an expectation
// whose span is still open then and one still to come are not reached, a fault seen before the
// signal stands, and every output says so alike. withFailing: with the expectation that fails.
std::string spanningDrive(bool withFailing) {
  return std::string("name = \"span\"\nduration = 86400\nini = \"\"\"\n[CONFIGURATION]\n"
                     "activateKeyScript=F5\n\"\"\"\n[[event]]\nat = 1\nkeyTap = \"F5\"\n"
                     "[[event]]\nat = 576\nkeyTap = \"W\"\n"
                     "[[expect]]\nat = 1.5\nmodActive = true\n"
                     "[[expect]]\nat = 50\nmodActive = true\n"
                     "[[expect]]\nfrom = 100\nto = 50000\nmodActive = true\n"
                     "[[expect]]\nat = 200\nmodActive = true\n"
                     "[[expect]]\nat = 80000\nmodActive = true\n") +
         (withFailing ? "[[expect]]\nfrom = 300\nto = 50000\nmodActive = false\n" : "");
}

// The run's outputs after an interrupt: the summary line, the expect lines and the exit in the
// events file, and the JUnit file, each with what was held, failed and not reached.
void expectNotReachedEverywhere(const Outcome& outcome, int code, bool withFailing,
                                const std::string& events, const std::string& junit) {
  EXPECT_EQ(outcome.exitCode, code) << outcome.output;
  EXPECT_NE(outcome.output.find(
                withFailing ? "\nspan: FAILED, 3 of 6 expectations held, 2 not reached ("
                            : "\nspan: interrupted, 3 of 5 expectations held, 2 not reached ("),
            std::string::npos)
      << outcome.output;
  const std::string written = CliTest::read(events);
  EXPECT_NE(written.find("{\"kind\":\"end\",\"frames\":"), std::string::npos);
  EXPECT_NE(written.find(",\"exit\":" + std::to_string(code) + ","), std::string::npos) << written;
  for (const char* line :
       {"\"text\":\"from 100.000 to 50000.000 s: modActive "
        "true\",\"held\":false,\"reached\":false}",
        "\"text\":\"at 80000.000 s: modActive true\",\"held\":false,\"reached\":false}",
        "\"text\":\"at 200.000 s: modActive true\",\"held\":true}"})
    EXPECT_NE(written.find(line), std::string::npos) << line;
  EXPECT_EQ(written.find("\"held\":true,\"reached\""), std::string::npos);
  const std::size_t failing =
      written.find("\"text\":\"from 300.000 to 50000.000 s: modActive false\","
                   "\"held\":false,\"message\":\"from 300.000 to 50000.000 s, "
                   "first at 300.000 s (frame 18000): expected modActive false, "
                   "got true\",\"failFrame\":18000}");
  EXPECT_EQ(failing != std::string::npos, withFailing) << written;
  const std::string xml = CliTest::read(junit);
  EXPECT_NE(xml.find("<skipped message=\"not reached: the run was interrupted before it\"/>"),
            std::string::npos)
      << xml;
  const std::size_t at = outcome.output.find("\ninterrupted at ");
  ASSERT_NE(at, std::string::npos) << outcome.output;
  const std::string when =
      outcome.output.substr(at + 16, outcome.output.find(' ', at + 16) - at - 16);
  EXPECT_GE(std::stod(when), 576.0);
  EXPECT_NE(xml.find("<skipped message=\"not reached: the run was interrupted at " + when +
                     " s, before the end of its span\"/>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find(withFailing ? "failures=\"1\" errors=\"0\" skipped=\"2\""
                                 : "failures=\"0\" errors=\"0\" skipped=\"2\""),
            std::string::npos)
      << xml;
}

} // namespace

TEST_F(CliTest, AnInterruptedRunCallsWhatItDidNotFinishNotReached) {
  const std::string events = file("events.jsonl"), junit = file("results.xml");
  const std::string page = file("report.html");
  const struct {
    int signal, code;
    bool withFailing;
  } cases[] = {{SIGINT, 130, true}, {SIGTERM, 143, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    const std::string scenario = file("span.toml", spanningDrive(c.withFailing));
    const Outcome outcome = interruptCommand(
        {QUILLON_SIM_PATH, "run", "--events", events, "--junit", junit, "--report", page, scenario},
        c.signal, dir_, "W tapped\n");
    expectNotReachedEverywhere(outcome, c.code, c.withFailing, events, junit);
    EXPECT_NE(read(page).find("\"reached\":false"), std::string::npos);
  }
}

// The ways a DLL's run is interrupted: run --windows passes either signal on to the .exe as
// Ctrl+C; quillon-sim.exe under Wine itself is sent Ctrl+C only, as Wine ends a Windows program
// at once on a SIGTERM of its own.
namespace {
struct WindowsInterrupt {
  std::vector<std::string> command;
  int signal, code;
};
std::vector<WindowsInterrupt> windowsInterrupts(const char* wine, const char* exe) {
  const std::vector<std::string> viaLauncher{QUILLON_SIM_PATH, "run", "--windows"};
  const std::vector<std::string> viaWine{wine, exe, "run"};
  return {{viaLauncher, SIGINT, 130}, {viaLauncher, SIGTERM, 143}, {viaWine, SIGINT, 130}};
}
} // namespace

// The DLL's runs stop alike, each way they can be interrupted. Run by the windows preset, which
// names the .exe and Wine; skipped elsewhere.
TEST_F(CliTest, AnInterruptedWindowsRunEndsItsFilesAndSaysWhere) {
  const char* exe = std::getenv("QUILLON_SIM_EXE");
  const char* wine = std::getenv("QUILLON_WINE");
  if (!exe || !wine) GTEST_SKIP() << "needs QUILLON_SIM_EXE and QUILLON_WINE";
  const std::string scenario = file("long.toml", dayLong);
  const std::string csv = file("frames.csv"), junit = file("results.xml");
  for (const WindowsInterrupt& c : windowsInterrupts(wine, exe)) {
    SCOPED_TRACE(c.command.front() + " " + std::to_string(c.signal));
    fs::remove(csv);
    fs::remove(junit);
    std::vector<std::string> words = c.command;
    words.insert(words.end(), {"--csv", "frames.csv", "--junit", "results.xml", "long.toml"});
    expectEndedWhole(interruptCommand(words, c.signal, dir_, "F5 tapped\n"), c.code, csv, junit);
    // and the DLL's answer says what it did not finish as the Linux build's does, exit included
    file("span.toml", spanningDrive(c.signal == SIGINT));
    words = c.command;
    words.insert(words.end(), {"--events", "events.jsonl", "--junit", "results.xml", "span.toml"});
    expectNotReachedEverywhere(interruptCommand(words, c.signal, dir_, "W tapped\n"), c.code,
                               c.signal == SIGINT, file("events.jsonl"), junit);
  }
}

// The first run --windows makes its Wine prefix and says so; the next, straight after (while the
// first run's Wine server still holds the registry unwritten), does not say it again. Run by the
// windows preset, which names the .exe; skipped elsewhere.
TEST_F(CliTest, WindowsRunsSayTheyMakeAPrefixOnlyTheFirstTime) {
  const char* exe = std::getenv("QUILLON_SIM_EXE");
  const char* wine = std::getenv("QUILLON_WINE");
  if (!exe || !wine) GTEST_SKIP() << "needs QUILLON_SIM_EXE and QUILLON_WINE";
  const std::string wineserver = (fs::path(wine).parent_path() / "wineserver").string();
  const std::string scenario = file("short.toml", "duration = 1\n");
  const std::string prefix = (dir_ / "prefix").string();
  const std::string run =
      "WINEPREFIX='" + prefix + "' " + QUILLON_SIM_PATH + " run -q --windows " + scenario;
  const Outcome first = runShell(run), second = runShell(run);
  runShell("WINEPREFIX='" + prefix + "' " + wineserver + " -k"); // before the folder goes
  const std::string message = "making a Wine prefix in " + prefix + " (the first time only";
  EXPECT_EQ(first.exitCode, 0) << first.output;
  EXPECT_NE(first.output.find(message), std::string::npos) << first.output;
  EXPECT_EQ(second.exitCode, 0) << second.output;
  EXPECT_EQ(second.output.find("making a Wine prefix"), std::string::npos) << second.output;
}

// run --windows answers a refused option or a scenario that cannot load itself, as quillon-sim.exe
// would, without starting Wine: no prefix is made, no .exe is looked for.
TEST_F(CliTest, WindowsRunsRefuseBadInputBeforeWineStarts) {
  const std::string typo = file("typo.toml", "duration = 1\nspeeed = 3\n");
  const std::string ok = file("ok.toml", "duration = 1\n");
  const struct {
    std::string arguments, message;
  } cases[] = {
      {typo, typo + ":2: unknown key \"speeed\""},
      {dir_.string() + "/missing.toml", "missing.toml: no such scenario file or folder"},
      {"--plot x.svg " + ok, "--plot: quillon-sim.exe draws no pictures"},
      {"--trace-from 3 --trace-to 2 --trace t.jsonl " + ok, "--trace-from 3 is after --trace-to 2"},
  };
  const fs::path prefix = dir_ / "prefix";
  for (const auto& c : cases) {
    const Outcome outcome = runShell("cd '" + dir_.string() + "' && WINEPREFIX='" +
                                     prefix.string() + "' QUILLON_SIM_EXE=/nonexistent " +
                                     QUILLON_SIM_PATH + " run --windows " + c.arguments);
    EXPECT_EQ(outcome.exitCode, 2) << c.arguments << outcome.output;
    EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
    EXPECT_FALSE(fs::exists(prefix)) << c.arguments << ": Wine was started";
  }
}

namespace {

// A drive whose quillon.ini goes at 0.5 s, after which the spinning plug-in
// (tests/fixtures/spinning_plugin.cpp) spins, and every file a run writes about it.
const char* const spinDrive = "duration = 10\nini = \"[CONFIGURATION]\\n\"\n"
                              "[[event]]\nat = 0.5\nremoveIni = true\n"
                              "[[expect]]\nat = 5\nmodActive = false\n";
const std::vector<std::string> everyFile{"--trace",  "calls.jsonl",  "--csv",   "frames.csv",
                                         "--events", "events.jsonl", "--junit", "results.xml",
                                         "--report", "report.html"};
const char* const boundReached =
    "at 0.517 s (frame 31) the plug-in stopped: the script came to 100000 native calls in one "
    "frame without a wait: a loop that never calls scriptWait";

// The line that says why the plug-in stopped, empty when none does.
std::string stopLine(const std::string& output) {
  const std::size_t at = output.find("the plug-in stopped: ");
  if (at == std::string::npos) return {};
  const std::size_t start = output.rfind('\n', at) + 1; // npos + 1: the first line
  return output.substr(start, output.find('\n', at) - start);
}

// The largest resident memory of any program this test has run to its end, in MB.
long largestChildMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss / 1024;
}

// Each file of everyFile in the folder is whole: JSON lines each a whole object, whole CSV rows,
// the JUnit file and the page to their last line.
void expectEveryFileWhole(const fs::path& dir) {
  for (const char* name : {"calls.jsonl", "events.jsonl"}) {
    const std::string text = CliTest::read((dir / name).string());
    ASSERT_FALSE(text.empty()) << name;
    EXPECT_EQ(text.back(), '\n') << name;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      ASSERT_TRUE(line.starts_with("{") && line.ends_with("}")) << name << ": " << line;
  }
  expectWholeRows((dir / "frames.csv").string());
  EXPECT_TRUE(CliTest::read((dir / "results.xml").string()).ends_with("</testsuites>\n"));
  EXPECT_TRUE(CliTest::read((dir / "report.html").string()).ends_with("</html>\n"));
}

} // namespace

// A plug-in whose loop never waits ends its run at the bound on one frame's native calls, as a
// misuse of the host: exit 1, the frame and the last natives named, every file whole, and the
// memory small (before the bound the run grew by 100 MB a second and never ended).
TEST_F(CliTest, ASpinningPlugInEndsItsRunAtTheBound) {
  file("spin.toml", spinDrive);
  std::vector<std::string> words{"timeout",        "-s",  "KILL",     "120",
                                 QUILLON_SIM_PATH, "run", "--plugin", QUILLON_SPINNING_PLUGIN_PATH,
                                 "spin.toml"};
  words.insert(words.end(), everyFile.begin(), everyFile.end());
  std::string command = "cd '" + dir_.string() + "' &&";
  for (const std::string& word : words)
    command += " '" + word + "'";
  const Outcome outcome = runShell(command);
  EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
  const std::string line = stopLine(outcome.output);
  EXPECT_NE(line.find(boundReached), std::string::npos) << outcome.output;
  // The last eight natives called, by name: the text the loop draws, over and over.
  const std::size_t named = std::min(line.find("the last natives it called: "), line.size());
  EXPECT_EQ(std::count(line.begin() + named, line.end(), ','), 7) << line;
  EXPECT_NE(line.find("SET_TEXT_", named), std::string::npos) << line;
  expectEveryFileWhole(dir_);
  EXPECT_LT(largestChildMegabytes(), 150);
}

// Ctrl+C and SIGTERM end a run whose plug-in spins, in the frame it spins in, with the exit code
// and files of any interrupted run.
TEST_F(CliTest, ASpinningPlugInsRunEndsOnCtrlCAndSigterm) {
  file("spin.toml", spinDrive);
  setenv("QUILLON_SPIN_PAUSE_MS", "5", 1); // the bound is a minute away
  for (const auto& [signal, code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    std::vector<std::string> words{QUILLON_SIM_PATH, "run", "--plugin",
                                   QUILLON_SPINNING_PLUGIN_PATH, "spin.toml"};
    words.insert(words.end(), everyFile.begin(), everyFile.end());
    const Outcome outcome = interruptCommand(words, signal, dir_, "spinning\n");
    expectEndedWhole(outcome, code, (dir_ / "frames.csv").string(),
                     (dir_ / "results.xml").string());
    EXPECT_NE(outcome.output.find("\ninterrupted at 0.517 s (frame 31)\n"), std::string::npos)
        << outcome.output;
    expectEveryFileWhole(dir_);
  }
  unsetenv("QUILLON_SPIN_PAUSE_MS");
}

// The DLL's runs of a spinning plug-in end at the bound as the Linux build's do, with its very
// message, every file whole and the memory small, through run --windows and quillon-sim.exe under
// Wine. Run by the windows preset, which names the .exe, Wine and the spinning .asi; skipped
// elsewhere.
TEST_F(CliTest, WindowsRunsOfASpinningPlugInEndAtTheBoundAlike) {
  const char* exe = std::getenv("QUILLON_SIM_EXE");
  const char* wine = std::getenv("QUILLON_WINE");
  const char* asi = std::getenv("QUILLON_SPINNING_ASI");
  if (!exe || !wine || !asi)
    GTEST_SKIP() << "needs QUILLON_SIM_EXE, QUILLON_WINE, QUILLON_SPINNING_ASI";
  file("spin.toml", spinDrive);
  const std::string linuxSays = stopLine(
      run("run --plugin " + std::string(QUILLON_SPINNING_PLUGIN_PATH) + " spin.toml", dir_).output);
  ASSERT_NE(linuxSays.find(boundReached), std::string::npos) << linuxSays;
  const std::string files = " --trace calls.jsonl --csv frames.csv --events events.jsonl "
                            "--junit results.xml --report report.html";
  for (const std::string& how :
       {"timeout -s KILL 240 " + std::string(QUILLON_SIM_PATH) + " run --windows",
        "timeout -s KILL 240 " + std::string(wine) + " " + exe + " run"}) {
    SCOPED_TRACE(how);
    const Outcome outcome = runShell("cd '" + dir_.string() + "' && " + how + " --plugin " + asi +
                                     " spin.toml" + files);
    EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
    EXPECT_EQ(stopLine(outcome.output), linuxSays) << outcome.output;
    expectEveryFileWhole(dir_);
  }
  EXPECT_LT(largestChildMegabytes(), 400);
}

// Ctrl+C and SIGTERM end the DLL's run of a spinning plug-in as they end the Linux build's, each
// way a DLL's run can be interrupted. Run by the windows preset; skipped elsewhere.
TEST_F(CliTest, WindowsRunsOfASpinningPlugInEndOnCtrlCAndSigterm) {
  const char* exe = std::getenv("QUILLON_SIM_EXE");
  const char* wine = std::getenv("QUILLON_WINE");
  const char* asi = std::getenv("QUILLON_SPINNING_ASI");
  if (!exe || !wine || !asi)
    GTEST_SKIP() << "needs QUILLON_SIM_EXE, QUILLON_WINE, QUILLON_SPINNING_ASI";
  file("spin.toml", spinDrive);
  setenv("QUILLON_SPIN_PAUSE_MS", "5", 1); // the bound is a minute away
  for (const WindowsInterrupt& c : windowsInterrupts(wine, exe)) {
    SCOPED_TRACE(c.command.front() + " " + std::to_string(c.signal));
    std::vector<std::string> words = c.command;
    words.insert(words.end(), {"--plugin", asi, "spin.toml"});
    words.insert(words.end(), everyFile.begin(), everyFile.end());
    const Outcome outcome = interruptCommand(words, c.signal, dir_, "spinning\n");
    expectEndedWhole(outcome, c.code, (dir_ / "frames.csv").string(),
                     (dir_ / "results.xml").string());
    EXPECT_NE(outcome.output.find("\ninterrupted at 0.517 s (frame 31)\n"), std::string::npos)
        << outcome.output;
    expectEveryFileWhole(dir_);
  }
  unsetenv("QUILLON_SPIN_PAUSE_MS");
}
