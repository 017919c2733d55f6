// The scenario runner with the real plug-in: events reach it, expectations judge it, runs repeat.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/cli/report.h"
#include "sim/scenario_file/scenario_file.h"
#include "tests/sim/seen_run.h"
#include "quillon_version.h"

namespace {

const char* const onIni = R"(ini = """
[CONFIGURATION]
activateKeyScript=F5
infiniteNitro=1
maxVel=300
screenEffect=1
soundEffect=1
useWKey=1
allVehicles=0
"""
[[vehicle]]
name = "car"
speed = 20
cruiseSpeed = 20
[player]
vehicle = "car"
throttle = true
[[event]]
at = 0.5
keyTap = "F5"
)";

RunResult run(const std::string& toml, FrameObserver* observer = nullptr) {
  const Scenario scenario = parseScenario(toml, "t.toml");
  return runScenario(
      scenario, {.pluginPath = QUILLON_PLUGIN_PATH, .observer = observer, .keepHistory = true});
}

std::string messages(const RunResult& result) {
  std::string all = result.setupError + result.pluginError;
  for (const ExpectationFailure& failure : result.failures)
    all += "\nline " + std::to_string(failure.line) + ": " + failure.message;
  return all;
}

} // namespace

TEST(ScenarioRunnerTest, HeldKeysRepeatSoABoostOutlastsTheFiveSecondKeyTimeout) {
  // Shift+W pressed at 2 s: without repeats the plug-in would forget them at 7 s.
  const RunResult result = run("duration = 9\n" + std::string(onIni) + R"([[event]]
at = 2
keyDown = ["SHIFT", "W"]
[[event]]
at = 7
speed = 20  # back below maxVel, which stops the boost long before
[[event]]
at = 8.5
keyUp = ["SHIFT", "W"]
[[expect]]
from = 7.5
to = 8.0
called = "SET_VEHICLE_FORWARD_SPEED"
[[expect]]
from = 8.6
to = 8.9
notCalled = "SET_VEHICLE_FORWARD_SPEED"
)");
  EXPECT_EQ(result.exitCode(), 0) << messages(result);
}

TEST(ScenarioRunnerTest, FailuresSayWhenWhatWasExpectedAndWhatHappened) {
  const RunResult result = run("duration = 3\n" + std::string(onIni) + R"([[expect]]
at = 0.25
modActive = true
[[expect]]
from = 1.0
to = 2.0
banner = "DEACTIVATED"
[[expect]]
at = 2.5
speedKmh = [0, 50]
[[expect]]
from = 0.5
to = 2.0
notCalled = "END_TEXT_COMMAND_THEFEED_POST_TICKER"
[[expect]]
at = 2.9
reserve = 100
modActive = true
)");
  ASSERT_EQ(result.exitCode(), 1);
  ASSERT_EQ(result.failures.size(), 4u) << messages(result);
  EXPECT_EQ(result.failures[0].line, 22);
  EXPECT_EQ(result.failures[0].message,
            "at 0.250 s (frame 15): expected modActive true, got false");
  EXPECT_EQ(
      result.failures[1].message,
      "from 1.000 to 2.000 s: expected a banner containing \"DEACTIVATED\"; posted: \"QUILLON "
      "ACTIVATED | [v " QUILLON_VERSION_SHORT "] | HOLD SHIFT+W OR A TO USE | Developed by Ulx\"");
  EXPECT_EQ(result.failures[2].message,
            "at 2.500 s (frame 150): expected speed in [0, 50] km/h, got 72.0 km/h");
  EXPECT_EQ(result.failures[3].message.rfind("from 0.500 to 2.000 s, first at 0.5", 0), 0u);
  EXPECT_NE(
      result.failures[3].message.find("expected no call to END_TEXT_COMMAND_THEFEED_POST_TICKER, "
                                      "but it was called"),
      std::string::npos);
}

TEST(ScenarioRunnerTest, SameScenarioGivesTheSameTraceAndTable) {
  const Scenario demo = parseScenario(demoScenarioText(), "demo.toml");
  std::string traces[2], tables[2];
  for (int i = 0; i < 2; ++i) {
    const SeenRun seen = runSeen(demo);
    ASSERT_EQ(seen.result.exitCode(), 0) << messages(seen.result);
    traces[i] = seen.trace;
    tables[i] = seen.csv;
  }
  EXPECT_GT(traces[0].size(), 100000u);
  EXPECT_TRUE(traces[0] == traces[1]);
  EXPECT_TRUE(tables[0] == tables[1]);
}

TEST(ScenarioRunnerTest, RunsInItsOwnDirectoryAndComesBack) {
  const std::filesystem::path before = std::filesystem::current_path();
  const RunResult result = run("duration = 2\n" + std::string(onIni) + R"([[event]]
at = 1.0
removeIni = true
[[expect]]
from = 1.1
to = 1.9
status = "quillon.ini not found"
)");
  EXPECT_EQ(result.exitCode(), 0) << messages(result);
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_FALSE(std::filesystem::exists(before / "quillon.ini"));
  bool gone = false;
  for (const TimelineEntry& entry : result.timeline)
    gone = gone || entry.text == "quillon.ini gone";
  EXPECT_TRUE(gone);
}

TEST(ScenarioRunnerTest, TheClockStartsWhereTheScenarioSaysAndWraps) {
  const RunResult result = run("duration = 2\nstartTick = 4294966296\n" + std::string(onIni));
  ASSERT_EQ(result.samples.size(), 120u);
  EXPECT_EQ(result.samples[0].tick, 4294966296u);
  EXPECT_EQ(result.samples[60].tick, 0u); // 1000 ms later: 2^32 wraps to 0
  EXPECT_EQ(result.samples[119].tick, 983u);
  EXPECT_EQ(result.summary.switchedOn, 1);
}

TEST(ScenarioRunnerTest, SetupFaultsStopTheRunWithExitTwo) {
  // The loader refuses this; a scenario built another way meets the runner's own check.
  Scenario onFoot = parseScenario("duration = 1\n", "t.toml");
  ScenarioEvent speed;
  speed.at = 0.5;
  speed.line = 2;
  speed.speed = 10.0f;
  onFoot.events.push_back(speed);
  const RunResult noVehicle = runScenario(onFoot, {.pluginPath = QUILLON_PLUGIN_PATH});
  EXPECT_EQ(noVehicle.exitCode(), 2);
  EXPECT_EQ(noVehicle.setupError,
            "t.toml:2: at 0.500 s the player has no vehicle to change; name one "
            "with vehicle = \"...\"");

  const Scenario scenario = parseScenario("duration = 1\n", "t.toml");
  const RunResult noPlugin = runScenario(scenario, {.pluginPath = "/nonexistent/quillon.so"});
  EXPECT_EQ(noPlugin.exitCode(), 2);
  EXPECT_NE(noPlugin.setupError.find("cannot load /nonexistent/quillon.so"), std::string::npos);
}

TEST(ScenarioRunnerTest, BoostLineStartsFromTheSpeedTheFrameBeganWith) {
  // The event sets 30 m/s just before the boost's first frame: the line starts there, as the CSV
  // does (30.6 m/s after that frame's step), not at the previous frame's 20 m/s.
  const RunResult result = run("duration = 3\n" + std::string(onIni) + R"([[event]]
at = 2
keyDown = ["SHIFT", "W"]
speed = 30
)");
  ASSERT_EQ(result.exitCode(), 0) << messages(result);
  const auto boost = std::find_if(result.timeline.begin(), result.timeline.end(),
                                  [](const TimelineEntry& e) { return e.kind == "boost"; });
  ASSERT_NE(boost, result.timeline.end());
  EXPECT_NE(boost->text.find(", 108 km/h -> "), std::string::npos) << boost->text;
  EXPECT_FLOAT_EQ(*result.samples[boost->frame].speed, 30.0f * 1.02f);
}

TEST(ScenarioRunnerTest, CallCountsArgumentsAndQuietSpans) {
  // Shift+W held from 2 s to 3 s with an infinite reserve: one boost step a frame from 20 m/s.
  const std::string drive = "duration = 4\n" + std::string(onIni) + R"([[event]]
at = 2
keyDown = ["SHIFT", "W"]
[[event]]
at = 3
keyUp = ["SHIFT", "W"]
[[expect]]
)";
  struct Case {
    const char* checks;
    const char* failure; // empty: it holds
  };
  const Case cases[] = {
      {"from = 2.0\nto = 2.5\nnative = \"SET_VEHICLE_FORWARD_SPEED\"\ncount = 31", ""},
      {"from = 2.0\nto = 2.5\nnative = \"SET_VEHICLE_FORWARD_SPEED\"\ncount = [0, 30]",
       "from 2.000 to 2.500 s: expected [0, 30] calls to SET_VEHICLE_FORWARD_SPEED, got 31"},
      {"from = 0\nto = 1.9\nnative = \"SET_VEHICLE_FORWARD_SPEED\"\ncount = 0", ""},
      {"from = 2.0\nto = 2.9\nnative = \"SET_VEHICLE_FORWARD_SPEED\"\nargs = [\"*\", [20, 60]]",
       ""},
      {"from = 2.0\nto = 2.9\nnative = \"SET_VEHICLE_FORWARD_SPEED\"\nargs = [\"*\", [0, 21]]",
       "from 2.000 to 2.900 s, first at 2.033 s (frame 122): expected SET_VEHICLE_FORWARD_SPEED "
       "argument 2 in [0, 21], got 21.2242"},
      {"from = 3.5\nto = 3.9\nnative = \"PLAY_SOUND_FRONTEND\"\nargs = [-1, \"FocusOut\", \"*\", "
       "false]",
       "from 3.500 to 3.900 s: expected a call to PLAY_SOUND_FRONTEND, but there was none"},
      {"at = 2.0\nnative = \"PLAY_SOUND_FRONTEND\"\nargs = [-1, \"FocusOut\", \"*\", true]",
       "at 2.000 s (frame 120): expected PLAY_SOUND_FRONTEND argument 4 true, got false"},
      {"from = 1.6\nto = 3.9\nnoBanner = true\nnoStatus = true", ""},
      {"from = 0.5\nto = 1.0\nnoBanner = true",
       "from 0.500 to 1.000 s, first at 0.550 s (frame 33): expected no banner, got \"QUILLON "
       "ACTIVATED | [v " QUILLON_VERSION_SHORT "] | HOLD SHIFT+W OR A TO USE | Developed by Ulx\""},
  };
  for (const Case& c : cases) {
    const RunResult result = run(drive + c.checks + "\n");
    if (*c.failure == '\0') {
      EXPECT_EQ(result.exitCode(), 0) << c.checks << messages(result);
      continue;
    }
    ASSERT_EQ(result.failures.size(), 1u) << c.checks << messages(result);
    EXPECT_EQ(result.failures[0].message, c.failure) << c.checks;
  }
}

TEST(ScenarioRunnerTest, IniFileBytesReachThePluginUnchanged) {
  // UTF-16 with a byte-order mark and CRLF: the plug-in's reader decodes it and finds maxVel.
  const std::filesystem::path ini = std::filesystem::path(testing::TempDir()) / "utf16.ini";
  std::string bytes = "\xFF\xFE";
  for (char c : std::string("[CONFIGURATION]\r\nmaxVel=123\r\nuseWKey=1\r\n"))
    bytes += std::string{c, '\0'};
  std::ofstream(ini, std::ios::binary) << bytes;
  const RunResult result =
      run("duration = 2\n[[event]]\nat = 0.5\niniFile = \"" + ini.string() + "\"\n");
  ASSERT_EQ(result.exitCode(), 0) << messages(result);
  std::string timeline;
  for (const TimelineEntry& entry : result.timeline)
    timeline += entry.text + "\n";
  EXPECT_NE(timeline.find("quillon.ini created (a copy of " + ini.filename().string() + ")"),
            std::string::npos)
      << timeline;
  EXPECT_NE(timeline.find("quillon.ini read: key F5, maxVel 123 km/h, Shift+W"), std::string::npos)
      << timeline;
  std::filesystem::remove(ini);
}

TEST(ScenarioRunnerTest, EventsAreTheTimelineAsJsonWithTheSettingsRead) {
  std::ostringstream events;
  EventsWriter writer(events);
  const RunResult result = run(R"(duration = 1
ini = "[CONFIGURATION]\nmaxVel=1e999\ninfiniteNitro=1\nactivateKeyScript=F8\n"
)",
                               &writer);
  ASSERT_EQ(result.exitCode(), 0) << messages(result);
  // maxVel overflows to infinity, which JSON can only hold as a string.
  EXPECT_NE(events.str().find(
                "\"kind\":\"ini\",\"text\":\"quillon.ini read: key F8, maxVel inf km/h, Shift to "
                "boost, screen effect off, sound off, infinite reserve on, all vehicles off\","
                "\"file\":\"read\",\"settings\":{\"activationKey\":119,\"infiniteNitro\":true,"
                "\"maxVel\":\"inf\",\"screenEffect\":false,\"soundEffect\":false,\"useWKey\":false,"
                "\"allVehicles\":false}}\n"),
            std::string::npos)
      << events.str();
  EXPECT_EQ(events.str().rfind("{\"time\":0.000,\"frame\":0,\"kind\":\"start\",\"text\":\"start: "
                               "on foot, quillon.ini present",
                               0),
            0u);
}

TEST(ScenarioRunnerTest, TimelineSaysWhenTheScreenIsTooShortForTheGauge) {
  // The gauge stands 650 pixels from the top and needs about 690.
  const struct {
    const char* resolution;
    std::vector<std::string> lines; // gauge lines, in order
  } cases[] = {
      {"[1280, 720]", {}},
      {"[1280, 690]", {}},
      {"[1280, 680]", {"gauge drawn past the bottom of the 1280x680 screen: the player sees only "
                       "part of it (it needs a screen about 690 pixels high)"}},
      {"[800, 600]", {"gauge drawn below the bottom of the 800x600 screen: the player sees none of "
                      "it (it needs a screen about 690 pixels high)"}},
  };
  for (const auto& c : cases) {
    // Said once a screen height: not again at 1.5 s, again after the change at 2 s.
    const RunResult result = run("duration = 3\nresolution = " + std::string(c.resolution) + "\n" +
                                 onIni + "[[event]]\nat = 2\nresolution = [1024, 640]\n");
    std::vector<std::string> lines;
    for (const TimelineEntry& entry : result.timeline)
      if (entry.kind == "gauge") lines.push_back(entry.text);
    std::vector<std::string> expected = c.lines;
    expected.push_back("gauge drawn below the bottom of the 1024x640 screen: the player sees none "
                       "of it (it needs a screen about 690 pixels high)");
    EXPECT_EQ(lines, expected) << c.resolution;
  }
}

// An args line copied from --trace holds for the call it was copied from: booleans as 0 and 1,
// floats as their shortest text.
TEST(ScenarioRunnerTest, ArgumentsCopiedFromTheTraceHold) {
  const std::string drive = "duration = 3\n" + std::string(onIni) + R"([[event]]
at = 2
keyDown = ["SHIFT", "W"]
)";
  std::ostringstream trace;
  TraceWriter writer(trace);
  ASSERT_EQ(run(drive, &writer).exitCode(), 0);
  for (const std::string native : {"SET_VEHICLE_FORWARD_SPEED", "PLAY_SOUND_FRONTEND",
                                   "END_TEXT_COMMAND_THEFEED_POST_TICKER"}) {
    const std::string text = trace.str();
    const std::size_t call = text.find("\"native\":\"" + native + "\"");
    ASSERT_NE(call, std::string::npos) << native;
    const std::size_t line = text.rfind('\n', call) + 1;
    const int frame = std::stoi(text.substr(line + 9)); // {"frame":N
    const std::size_t args = text.find("\"args\":", call) + 7;
    const std::string copied = text.substr(args, text.find(",\"result\"", args) - args);
    const RunResult checked =
        run(drive + "[[expect]]\nfrom = " + std::to_string((frame - 0.5) / 60) +
            "\nto = " + std::to_string((frame + 0.5) / 60) + "\nnative = \"" + native +
            "\"\nargs = " + copied + "\n");
    EXPECT_EQ(checked.exitCode(), 0) << copied << messages(checked);
  }
}

// A wait of 0 ms lasts until the next frame however short frames are, as in the game: at 2,000
// frames a second the plug-in's loop still comes round every frame, showing the missing file's
// message, and once on, drawing the gauge (a wait of 1 ms would skip every other frame).
TEST(ScenarioRunnerTest, AtTwoThousandFramesASecondThePlugInRunsEveryFrame) {
  const struct {
    const char* name;
    std::string toml;
    double from, to; // seconds: every frame between them shows it
    bool (*shows)(const PluginFrame&);
  } cases[] = {
      {"missing file", "duration = 0.1\nframeMs = 0.5\n", 0.001, 0.1,
       [](const PluginFrame& f) { return !f.statusText.empty(); }},
      {"switch-on banner", "duration = 1.5\nframeMs = 0.5\n" + std::string(onIni), 0.6, 1.4,
       [](const PluginFrame& f) { return !f.banner.empty(); }},
      {"gauge", "duration = 2.0\nframeMs = 0.5\n" + std::string(onIni), 1.8, 2.0,
       [](const PluginFrame& f) { return f.gaugeFill.has_value(); }},
  };
  for (const auto& c : cases) {
    const RunResult result = run(c.toml);
    ASSERT_EQ(result.exitCode(), 0) << c.name << messages(result);
    std::size_t shown = 0, frames = 0;
    for (const PluginFrame& f : result.samples)
      if (f.time >= c.from && f.time <= c.to) ++frames, shown += c.shows(f);
    EXPECT_GT(frames, 100u) << c.name;
    EXPECT_EQ(shown, frames) << c.name;
  }
}

// A run stopped at 5 s of 10: what was decided by then stands (held, or failed at the frame its
// message names: the speed's at 3 s, not its span's start); what was not (a span still open, a
// check still to come) is not reached, and neither held nor failed. Run to its end, the same
// expectations are all decided.
TEST(ScenarioRunnerTest, ARunCutShortLeavesWhatItDidNotDecideNotReached) {
  const Scenario scenario = parseScenario("duration = 10\n" + std::string(onIni) + R"([[event]]
at = 3
speed = 30
[[expect]]
at = 1
modActive = true
[[expect]]
from = 2
to = 8
modActive = true
[[expect]]
from = 2
to = 8
speedKmh = [0, 80]
[[expect]]
at = 9
modActive = true
[[expect]]
from = 3
to = 4
modActive = true
[[expect]]
from = 1
to = 8
banner = "DEACTIVATED"
)",
                                          "t.toml");
  struct Verdict {
    bool reached, held;
    std::uint64_t failFrame; // of a failed one: the frame its message names
  };
  const struct {
    std::uint64_t frames; // run before the stop; all of them: to the end
    Verdict verdicts[6];
  } cases[] = {
      {300,
       {{true, true, 0},
        {false, false, 0},
        {true, false, 180},
        {false, false, 0},
        {true, true, 0},
        {false, false, 0}}},
      {600,
       {{true, true, 0},
        {true, true, 0},
        {true, false, 180},
        {true, true, 0},
        {true, true, 0},
        {true, false, 60}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    ScenarioRun run(scenario, {.pluginPath = QUILLON_PLUGIN_PATH});
    ASSERT_TRUE(run.start());
    while (run.frame() < c.frames && run.step()) {
    }
    const RunResult result = run.finish();
    ASSERT_EQ(result.reached.size(), 6u);
    ASSERT_EQ(result.held.size(), 6u);
    std::size_t failed = 0;
    for (std::size_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      const Verdict& want = c.verdicts[i];
      EXPECT_EQ(result.reached[i], want.reached);
      EXPECT_EQ(result.held[i], want.held);
      const auto failure =
          std::find_if(result.failures.begin(), result.failures.end(),
                       [&](const ExpectationFailure& f) { return f.expectation == i; });
      const bool fails = want.reached && !want.held;
      ASSERT_EQ(failure != result.failures.end(), fails) << messages(result);
      if (!fails) continue;
      ++failed;
      EXPECT_EQ(failure->frame, want.failFrame);
      // a fault in a frame names it; a fault of the span as a whole (no banner) its start
      if (failure->message.find("(frame ") != std::string::npos) {
        EXPECT_NE(failure->message.find("(frame " + std::to_string(want.failFrame) + ")"),
                  std::string::npos)
            << failure->message;
      }
    }
    EXPECT_EQ(result.failures.size(), failed) << messages(result);
    EXPECT_EQ(result.summary.expectations, 6);
  }
}
