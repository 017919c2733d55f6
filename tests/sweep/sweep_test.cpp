// The sweep's scenarios: random drives that load and run without a fault and reach every kind of
// event, and the drive around one quillon.ini.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "sim/core/temp_dir.h"
#include "sim/scenario/event_kinds.h"
#include "sim/scenario/runner.h"
#include "sim/scenario_file/scenario_file.h"
#include "sim/sweep/compare.h"
#include "sim/sweep/generator.h"

namespace {

RunResult run(const std::string& text, const std::string& name) {
  const Scenario scenario = parseScenario(text, name);
  return runScenario(scenario, {.pluginPath = QUILLON_PLUGIN_PATH, .recordCalls = false});
}

} // namespace

// Each kind of event declared for the sweep, and no other, comes up in its drives: the random
// ones, and those around a settings text and a settings file.
TEST(SweepTest, RandomDrivesAreValidAndReachEveryKindOfEvent) {
  std::map<std::string, int> seen;
  const auto count = [&](const Scenario& scenario) {
    for (const EventKindInfo& kind : eventKinds)
      seen[kind.key] += std::any_of(scenario.events.begin(), scenario.events.end(), kind.isSet);
  };
  int switchedOn = 0, boosted = 0, late = 0;
  // About one drive in ten boosts: over 240 the count sits well clear of the bound below, so a
  // new kind's draws, which move every drive after them, do not tip it.
  for (std::uint64_t seed = 1; seed <= 240; ++seed) {
    const std::string text = randomScenario(seed);
    const std::string name = "random-" + std::to_string(seed) + ".toml";
    Scenario scenario;
    ASSERT_NO_THROW(scenario = parseScenario(text, name)) << text;
    const RunResult result =
        runScenario(scenario, {.pluginPath = QUILLON_PLUGIN_PATH, .recordCalls = false});
    ASSERT_EQ(result.setupError, "") << text;
    ASSERT_EQ(result.pluginError, "") << text;
    count(scenario);
    late += text.find("startTick =") != std::string::npos;
    switchedOn += result.summary.switchedOn > 0;
    boosted += result.summary.boostSteps > 0;
  }
  TempDir dir(TempDir::StayOutside, "quillon-sweep-test");
  ASSERT_TRUE(dir.write("quillon.ini", "[CONFIGURATION]\n"));
  count(parseScenario(iniScenario("text", "[CONFIGURATION]\n"), "text.toml"));
  count(parseScenario(iniFileScenario("file", "quillon.ini"), dir.file("file.toml").string()));
  for (const EventKindInfo& kind : eventKinds)
    EXPECT_EQ(seen[kind.key] > 0, kind.has(eventFlag::Sweep)) << kind.key;
  EXPECT_GT(late, 0);
  EXPECT_GT(switchedOn, 30);
  EXPECT_GT(boosted, 10);
}

TEST(SweepTest, TheSameSeedWritesTheSameDrive) {
  EXPECT_EQ(randomScenario(7), randomScenario(7));
  EXPECT_NE(randomScenario(7), randomScenario(8));
}

// The drive boosts on a good file, and not where the DLL's runtime reads maxVel as 0.
TEST(SweepTest, TheIniDriveBoostsAsTheSettingsSay) {
  const auto boostSteps = [](const std::string& maxVel) {
    const RunResult result =
        run(iniScenario("maxVel", "[CONFIGURATION]\nmaxVel=" + maxVel + "\nuseWKey=1\n"), "ini");
    EXPECT_EQ(result.setupError + result.pluginError, "") << maxVel;
    return result.summary.boostSteps;
  };
  EXPECT_GT(boostSteps("300"), 0);
  EXPECT_EQ(boostSteps("0x12C"), 0);
  EXPECT_EQ(boostSteps("inf"), 0);
  for (const std::string& value : oddMaxVelValues())
    boostSteps(value); // each loads and runs
}

TEST(SweepTest, FirstDifferenceNamesTheLineAndBothSides) {
  EXPECT_FALSE(firstDifference("a\nb\n", "a\nb\n"));
  const struct {
    const char *left, *right;
    std::size_t line;
    const char *leftLine, *rightLine;
  } cases[] = {
      {"a\nb\nc\n", "a\nB\nc\n", 2, "b", "B"},
      {"a\n", "a\nb\n", 2, "(no line)", "b"},
      {"a\nb", "a\nb\n", 2, "b (no line end)", "b"},
      {"", "x", 1, "(no line)", "x (no line end)"},
  };
  for (const auto& c : cases) {
    const auto d = firstDifference(c.left, c.right);
    ASSERT_TRUE(d) << c.left;
    EXPECT_EQ(d->line, c.line) << c.left;
    EXPECT_EQ(d->left, c.leftLine) << c.left;
    EXPECT_EQ(d->right, c.rightLine) << c.left;
  }
}
