// Scenario files: what a good one turns into, and file:line messages for bad ones.
#include <gtest/gtest.h>

#include "sim/cli/scenario_file.h"

namespace {

std::string errorOf(const std::string& text) {
  try {
    parseScenario(text, "s.toml");
  } catch (const ScenarioError& error) {
    return error.what();
  }
  return "(no error)";
}

} // namespace

TEST(ScenarioLoaderTest, ReadsWorldTimelineAndExpectations) {
  const Scenario s = parseScenario(R"(name = "trip"
frameMs = 20
startTick = 4294967000
duration = 3.0
resolution = [1920, 1080]
ini = "[CONFIGURATION]\nmaxVel=300\n"
[[vehicle]]
name = "car"
speed = 10
[[vehicle]]
name = "boat"
kind = "boat"
inAir = true
[player]
vehicle = "car"
throttle = true
[[event]]
at = 2.0
keyUp = ["SHIFT", "W"]
[[event]]
at = 1.0
keyDown = ["SHIFT", "W", 0x74]
controlDown = 191
switchTo = "boat"
speed = 3.5
[[expect]]
from = 1.0
to = 2.0
reserve = [50, 100]
notCalled = "DRAW_RECT"
[[expect]]
at = 0.5
modActive = false
speedKmh = 36
)",
                                   "trip.toml");
  EXPECT_EQ(s.name, "trip");
  EXPECT_EQ(s.frameMs, 20.0);
  EXPECT_EQ(s.startTick, 4294967000u);
  EXPECT_EQ(s.frameCount(), 150u);
  EXPECT_EQ(s.screenWidth, 1920);
  ASSERT_TRUE(s.ini);
  EXPECT_EQ(*s.ini, "[CONFIGURATION]\nmaxVel=300\n");
  ASSERT_EQ(s.vehicles.size(), 2u);
  EXPECT_EQ(s.vehicles[1].kind, VehicleKind::Boat);
  EXPECT_TRUE(s.vehicles[1].inAir);
  EXPECT_EQ(s.vehicles[0].speed, 10.0f);
  EXPECT_EQ(s.startVehicle, "car");
  EXPECT_TRUE(s.throttle);
  ASSERT_EQ(s.events.size(), 2u); // sorted by time
  EXPECT_EQ(s.events[0].at, 1.0);
  EXPECT_EQ(s.events[0].line, 20); // its [[event]] line
  EXPECT_EQ(s.events[0].keysDown, (std::vector<std::uint32_t>{0x10, 0x57, 0x74}));
  EXPECT_EQ(s.events[0].controlsDown, std::vector<std::int32_t>{191});
  EXPECT_EQ(s.events[0].switchTo, "boat");
  EXPECT_EQ(s.events[0].speed, 3.5f);
  ASSERT_EQ(s.expectations.size(), 2u);
  EXPECT_EQ(s.expectations[0].reserve, (std::pair<double, double>{50, 100}));
  EXPECT_EQ(s.expectations[0].notCalled, std::vector<std::string>{"DRAW_RECT"});
  EXPECT_EQ(s.expectations[1].from, s.expectations[1].to);
  EXPECT_EQ(s.expectations[1].speedKmh, (std::pair<double, double>{36, 36}));
}

TEST(ScenarioLoaderTest, FaultsNameFileLineAndProblem) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"duration = 5\nfrmeMs = 20\n",
       "s.toml:2: unknown key \"frmeMs\" in the scenario; did you mean \"frameMs\"?"},
      {"duration = 5\n[[event]]\nat = 1\nkeydown = \"W\"\n",
       "s.toml:4: unknown key \"keydown\" in [[event]]; did you mean \"keyDown\"?"},
      {"duration = \"long\"\n", "s.toml:1: duration must be a number, not a string"},
      {"duration = 5\n[[event]]\nat = 1\nkeyTap = \"f5\"\n",
       "s.toml:4: unknown key name \"f5\"; did you mean \"F5\"?"},
      {"[[event]]\nat = 1\nenter = \"bus\"\n", "s.toml:3: no vehicle named \"bus\""},
      {"duration = 5\n[[event]]\nat = 7\nthrottle = true\n",
       "s.toml:3: at = 7 s is past the end of the run (duration = 5 s)"},
      {"duration = 1\n[[expect]]\nat = 0.99\nmodActive = true\n",
       "s.toml:3: at = 0.99 s comes after the last frame, which starts at 0.983 s"},
      {"[[event]]\nat = 1\n", "s.toml:1: this [[event]] has a time but nothing happens in it"},
      {"[[expect]]\nat = 1\n", "s.toml:1: this [[expect]] checks nothing"},
      {"[[expect]]\nfrom = 1\nto = 2\ncalled = \"DRAW_RECTS\"\n",
       "s.toml:4: no native called \"DRAW_RECTS\"; did you mean \"DRAW_RECT\"?"},
      {"[[expect]]\nat = 1\nreserve = [90, 10]\n", "s.toml:3: reserve: low is above high"},
      {"[[event]]\nat = 1\nleave = false\n", "s.toml:3: leave = false does nothing"},
      {"duration = 5\nname = \"a\"\nname = \"b\"\n", "s.toml:3:"}, // toml++'s own message
      {"[[vehicle]]\nname = \"x\"\nkind = \"truck\"\n", "s.toml:3: kind must be car, bike"},
      {"resolution = [1280]\n", "s.toml:1: resolution must be [width, height]"},
      {"[[event]]\nat = 1\nkeyTap = 256\n",
       "s.toml:3: keyTap = 256 is not a Windows key code (they run from 1 to 254"},
      {"[[event]]\nat = 1\nkeyDown = [\"W\", 0]\n",
       "s.toml:3: keyDown = 0 is not a Windows key code"},
      {"[[event]]\nat = 1\nkeyUp = \"0x1FF\"\n",
       "s.toml:3: keyUp = \"0x1FF\" is not a Windows key code"},
      {"[[event]]\nat = 1\nkeyUp = \"0xZZ\"\n", "s.toml:3: unknown key name \"0xZZ\""},
      {"iniFile = \"absent.ini\"\n",
       "s.toml:1: iniFile = \"absent.ini\": no such file (looked for absent.ini)"},
      {"ini = \"\"\niniFile = \"x.ini\"\n", "s.toml:2: use ini or iniFile, not both"},
      {"[[expect]]\nat = 1\nbanner = \"ON\"\nnoBanner = true\n",
       "s.toml:4: banner and noBanner contradict"},
      {"[[expect]]\nat = 1\ncount = 3\n", "s.toml:3: count needs native = \"NAME\""},
      {"[[expect]]\nat = 1\nnative = \"DRAW_RECT\"\n",
       "s.toml:3: native names what count or args check, but there is neither"},
      {"[[expect]]\nat = 1\nnative = \"SET_VEHICLE_FORWARD_SPEED\"\nargs = [[20, 40]]\n",
       "s.toml:4: args must be a list with one entry per argument (2 for "
       "SET_VEHICLE_FORWARD_SPEED)"},
      {"[[expect]]\nat = 1\nnative = \"PLAY_SOUND_FRONTEND\"\nargs = [\"*\", 3, \"*\", \"*\"]\n",
       "s.toml:4: args: argument 2 of PLAY_SOUND_FRONTEND must be a text it contains, or \"*\""},
      {"[[expect]]\nat = 1\nnative = \"DRAW_RECT\"\ncount = [5, 2]\n",
       "s.toml:4: count: low is above high"},
  };
  for (const Case& c : cases) {
    const std::string error = errorOf(c.text);
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n got: " << error;
  }
}

TEST(ScenarioLoaderTest, FramesAtTimesOnFrameBoundaries) {
  Scenario s; // 60 frames a second: 1.5 s is frame 90 exactly, though 1000/60 is not exact
  s.duration = 2.0;
  EXPECT_EQ(s.frameCount(), 120u);
  EXPECT_EQ(s.frameAt(1.5), 90u);
  EXPECT_EQ(s.frameAt(1.51), 91u);
  EXPECT_EQ(s.lastFrameBy(1.5), 90u);
  EXPECT_EQ(s.lastFrameBy(1.51), 90u);
  EXPECT_EQ(s.frameAt(0.0), 0u);
}

TEST(ScenarioLoaderTest, BuiltInDemoLoads) {
  const Scenario demo = parseScenario(demoScenarioText(), "demo.toml");
  EXPECT_EQ(demo.name, "demo");
  EXPECT_FALSE(demo.ini); // it starts without the file
  EXPECT_GE(demo.duration, 15.0);
  EXPECT_FALSE(demo.expectations.empty());
}

TEST(ScenarioLoaderTest, KeyCodesAsNumbersOrHexStringsAndCallExpectations) {
  const Scenario s = parseScenario(R"([[event]]
at = 1
keyTap = ["0x74", "0X10", 254, 1, "5"]
[[expect]]
from = 1
to = 2
native = "SET_VEHICLE_FORWARD_SPEED"
count = [3, 8]
args = ["*", [20.5, 40]]
noStatus = true
[[expect]]
at = 1
native = "PLAY_SOUND_FRONTEND"
count = 0
args = ["*", "Boost", "*", false]
)",
                                   "s.toml");
  EXPECT_EQ(s.events[0].keysTapped, (std::vector<std::uint32_t>{0x74, 0x10, 254, 1, '5'}));
  const Expectation& speeds = s.expectations[0];
  EXPECT_EQ(speeds.native, "SET_VEHICLE_FORWARD_SPEED");
  EXPECT_EQ(speeds.count, (std::pair<double, double>{3, 8}));
  ASSERT_EQ(speeds.args.size(), 2u);
  EXPECT_EQ(speeds.args[0].kind, ArgumentCheck::Kind::Any);
  EXPECT_EQ(speeds.args[1].kind, ArgumentCheck::Kind::Range);
  EXPECT_EQ(speeds.args[1].range, (std::pair<double, double>{20.5, 40}));
  EXPECT_TRUE(speeds.noStatus);
  EXPECT_FALSE(speeds.noBanner);
  const Expectation& sound = s.expectations[1];
  EXPECT_EQ(sound.count, (std::pair<double, double>{0, 0}));
  EXPECT_EQ(sound.args[1].kind, ArgumentCheck::Kind::Text);
  EXPECT_EQ(sound.args[1].text, "Boost");
  EXPECT_EQ(sound.args[3].kind, ArgumentCheck::Kind::Flag);
  EXPECT_FALSE(sound.args[3].flag);
}
