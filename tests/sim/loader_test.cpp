// Scenario files: what a good one turns into, and file:line messages for bad ones.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "host/keys.h"
#include "sim/scenario_file/scenario_file.h"

namespace {

// Parses text as the file s.toml and returns the ScenarioError's message, or "(no error)" when
// parsing succeeds, so a case that should fail shows that text rather than a blank. Any other
// exception escapes to gtest.
std::string errorOf(const std::string& text) {
  try {
    parseScenario(text, "s.toml");
  } catch (const ScenarioError& error) {
    return error.what();
  }
  return "(no error)";
}

// The file's bytes, loaded from a file of its own; the scenario, or the error's text.
std::string loadedFrom(const std::string& bytes, Scenario* scenario = nullptr) {
  // The process id in the name keeps test processes that run at the same time from sharing one
  // file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("quillon-loader-" + std::to_string(::getpid()) + ".toml");
  // Binary mode writes the bytes as given, with no line-end translation. The temporary stream is
  // destroyed, and so closed, at the end of this statement, before the file is loaded.
  std::ofstream(path, std::ios::binary) << bytes;
  std::string said;
  try {
    const Scenario loaded = loadScenarioFile(path.string());
    // The scenario is copied out only when loading succeeds; on failure *scenario keeps what it
    // had.
    if (scenario) *scenario = loaded;
  } catch (const ScenarioError& error) {
    said = error.what();
  }
  // The file is removed whether loading succeeded or not, because ScenarioError is caught above.
  std::filesystem::remove(path);
  // An error message is taken to begin with the path, and cutting the path off leaves ":3: ...",
  // so expectations do not depend on the temporary folder. An empty result means the file loaded.
  return said.empty() ? said : said.substr(path.string().size()); // ":LINE: message"
}

// Encodes UTF-16 code units as bytes after a byte order mark: FE FF for big endian, FF FE for
// little endian. Each unit is split into its high and low byte, written in that order or swapped.
// For example, u'A', unit 0x0041, becomes 00 41 in big endian and 41 00 in little endian. A
// character beyond one unit is already two units in the u16string and is written as two.
std::string utf16(std::u16string_view text, bool big) {
  std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += big ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

} // namespace

// One file uses top-level keys and vehicle, player, event and expect tables, and the checks below
// read back a sample of each.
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
  // 3.0 s at 20 ms a frame gives 3000 / 20 = 150 frames.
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
  // The file gives the event at 2.0 first, but after sorting events[0] is the one at 1.0.
  ASSERT_EQ(s.events.size(), 2u); // sorted by time
  EXPECT_EQ(s.events[0].at, 1.0);
  EXPECT_EQ(s.events[0].line, 20); // its [[event]] line
  // Key names and a raw code can be mixed in one list, and the names become the same codes as the
  // keys header.
  EXPECT_EQ(s.events[0].keysDown, (std::vector<std::uint32_t>{keyShift, keyW, 0x74}));
  EXPECT_EQ(s.events[0].controlsDown, std::vector<std::int32_t>{191});
  EXPECT_EQ(s.events[0].switchTo, "boat");
  EXPECT_EQ(s.events[0].speed, 3.5f);
  ASSERT_EQ(s.expectations.size(), 2u);
  EXPECT_EQ(s.expectations[0].reserve, (std::pair<double, double>{50, 100}));
  EXPECT_EQ(s.expectations[0].notCalled, std::vector<std::string>{"DRAW_RECT"});
  // An expectation with at gets from equal to to, and a single speedKmh value becomes the range
  // [36, 36].
  EXPECT_EQ(s.expectations[1].from, s.expectations[1].to);
  EXPECT_EQ(s.expectations[1].speedKmh, (std::pair<double, double>{36, 36}));
}

// Each message is matched as a prefix (rfind at position 0), so any text after the given part is
// not checked, such as the rest of the kind list or toml++'s own words. For at = 7 with duration 5
// at 60 frames a second, there are 300 frames and the last starts at 299 × 1000/60 ≈ 4983.3 ms,
// shown as 4.983 s.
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
      {"duration = \"long\"\n", "s.toml:1: duration = \"long\" is not a number"},
      {"duration = 5\n[[event]]\nat = 1\nkeyTap = \"f5\"\n",
       "s.toml:4: unknown key name \"f5\"; did you mean \"F5\"?"},
      {"[[event]]\nat = 1\nenter = \"bus\"\n", "s.toml:3: no vehicle named \"bus\""},
      {"duration = 5\n[[event]]\nat = 7\nthrottle = true\n",
       "s.toml:3: at = 7 s is past the end: the run lasts 5 s, its last frame starts at 4.983 s"},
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
  // frameAt gives the first frame starting at or after a time, and lastFrameBy gives the last
  // frame starting at or before it. 1.51 s × 60 = 90.6, so frameAt gives 91 and lastFrameBy gives
  // 90, while 1.5 s is frame 90 for both.
  EXPECT_EQ(s.frameAt(1.5), 90u);
  EXPECT_EQ(s.frameAt(1.51), 91u);
  EXPECT_EQ(s.lastFrameBy(1.5), 90u);
  EXPECT_EQ(s.lastFrameBy(1.51), 90u);
  EXPECT_EQ(s.frameAt(0.0), 0u);
}

TEST(ScenarioLoaderTest, BuiltInDemoLoads) {
  // The built-in text goes through the same parser as a file.
  const Scenario demo = parseScenario(demoScenarioText(), "demo.toml");
  EXPECT_EQ(demo.name, "demo");
  EXPECT_FALSE(demo.ini); // it starts without the file
  EXPECT_GE(demo.duration, 15.0);
  EXPECT_FALSE(demo.expectations.empty());
}

// Key codes can be numbers, or hex strings with either 0x or 0X. 1 and 254 are the ends of the
// accepted range, and "5" is read as a key name, giving the character '5' rather than the code 5.
// The second expectation shows count = 0 becoming [0, 0], and each args entry taking its kind from
// what is written: "*" is any, a list is a range, a string is text and false is a flag.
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

// Every time names a frame: the first one starting at or after it. The messages say where the
// run's last frame starts and where the run ends, in a time that tells the two apart.
TEST(ScenarioLoaderTest, TimesPastTheLastFrameSayWhereItStartsAndWhereTheRunEnds) {
  // Duration 1 at 60 frames a second gives 60 frames, the last starting at 59 × 1000/60 ≈ 983.3
  // ms, so 0.99 s is inside the run but after the last frame. With frameMs 0.1 and 12 s there are
  // 120000 frames, the last starting at 11.9999 s: at = 12 is after it and 12.5 is past the end.
  // Only an [[expect]] accepts at = "end"; an [[event]] refuses a string at.
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"duration = 1\n[[expect]]\nat = 0.99\nmodActive = true\n",
       "s.toml:3: at = 0.99 s is after the last frame: the run lasts 1 s, its last frame starts "
       "at 0.983 s; at = \"end\" checks the last frame"},
      {"duration = 12\nframeMs = 0.1\n[[event]]\nat = 12\nthrottle = true\n",
       "s.toml:4: at = 12 s is after the last frame: the run lasts 12 s, its last frame starts "
       "at 11.9999 s"},
      {"duration = 12\nframeMs = 0.1\n[[event]]\nat = 12.5\nthrottle = true\n",
       "s.toml:4: at = 12.5 s is past the end: the run lasts 12 s, its last frame starts at "
       "11.9999 s"},
      {"duration = 2\n[[expect]]\nfrom = 1\nto = 2.5\nmodActive = true\n",
       "s.toml:4: to = 2.5 s is past the end: the run lasts 2 s, its last frame starts at 1.983 s"},
      {"[[expect]]\nat = \"start\"\nmodActive = true\n",
       "s.toml:2: at = \"start\" is neither a time in seconds nor \"end\""},
      {"[[event]]\nat = \"end\"\nthrottle = true\n", "s.toml:2: at = \"end\" is not a number"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(errorOf(c.text), c.error) << c.text;
  // The last frame is the latest time a file can name.
  EXPECT_EQ(errorOf("duration = 12\nframeMs = 0.1\n[[event]]\nat = 11.9999\nthrottle = true\n"),
            "(no error)");
}

TEST(ScenarioLoaderTest, AtEndChecksTheLastFrame) {
  // std::to_string writes six decimals, so 1000/60 comes back as 16.666667 rather than the exact
  // fraction, and at = "end" must still land on the last frame.
  for (const double frameMs : {1000.0 / 60, 0.1, 250.0, 1000.0}) {
    const Scenario s = parseScenario("duration = 1.5\nframeMs = " + std::to_string(frameMs) +
                                         "\n[[expect]]\nat = \"end\"\nmodActive = false\n",
                                     "s.toml");
    ASSERT_EQ(s.expectations.size(), 1u);
    // The end time must map to the last frame, index frameCount() - 1.
    EXPECT_EQ(s.frameAt(s.expectations[0].from), s.frameCount() - 1) << frameMs;
    EXPECT_EQ(s.expectations[0].to, s.expectations[0].from);
  }
}

// Values given where another kind belongs are named as written.
TEST(ScenarioLoaderTest, WrongKindsSayWhatWasGiven) {
  // Values are quoted back as written: a double appears as 1e+300, and a long string is cut to its
  // first 40 characters followed by "...". The 60-character name and description lines are valid
  // and stand before the faulty key.
  struct Case {
    std::string text, error;
  };
  const Case cases[] = {
      {"startTick = 1.5\n", "s.toml:1: startTick = 1.5 is not a whole number"},
      {"startTick = 1e300\n", "s.toml:1: startTick = 1e+300 is not a whole number"},
      {"duration = true\n", "s.toml:1: duration = true is not a number"},
      {"duration = [1]\n", "s.toml:1: duration is a list, not a number"},
      {"duration = 1979-05-27\n", "s.toml:1: duration is a date or time, not a number"},
      {"[[vehicle]]\nname = \"x\"\ninAir = 1\n", "s.toml:3: inAir = 1 is not true or false"},
      {"[[vehicle]]\nname = 7\n", "s.toml:2: name = 7 is not a string"},
      {"resolution = 1280\n", "s.toml:1: resolution = 1280 is not [width, height] in pixels"},
      {"resolution = [1280]\n",
       "s.toml:1: resolution must be [width, height] in pixels, not a list of 1"},
      {"resolution = [1280.5, 720]\n", "s.toml:1: resolution width = 1280.5 is not a whole number"},
      {"[[event]]\nat = 1\ncontrolDown = [190, 1.5]\n",
       "s.toml:3: controlDown = 1.5 is not a whole number"},
      {"[[event]]\nat = 1\nkeyTap = true\n",
       "s.toml:3: keyTap = true is not a key name, a virtual-key code or a list of them"},
      {"name = \"" + std::string(60, 'n') + "\"\ndescription = 3\n",
       "s.toml:2: description = 3 is not a string"},
      {"description = \"" + std::string(60, 'd') + "\"\nduration = \"" + std::string(50, 'x') +
           "\"\n",
       "s.toml:2: duration = \"" + std::string(40, 'x') + "\"... is not a number"},
      {"[[expect]]\nat = 1\nreserve = [1, 2, 3]\n",
       "s.toml:3: reserve must be one number or [low, high], not a list of 3"},
      {"[[expect]]\nat = 1\nnative = \"DRAW_RECT\"\ncount = [1, 2, 3]\n",
       "s.toml:4: count must be a number of calls or [low, high], not a list of 3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(errorOf(c.text), c.error) << c.text;
}

TEST(ScenarioLoaderTest, ChecksThatCanNeverHoldAreRefused) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"reserve = inf", "3: reserve = inf can never hold: no value is infinite (inf and -inf only "
                        "stand for an open end, as in [0, inf])"},
      {"speedKmh = nan", "3: speedKmh = nan can never hold: nothing equals nan"},
      {"speed = -nan", "3: speed = nan can never hold: nothing equals nan"},
      {"reserve = [0, nan]", "3: reserve = [0, nan] can never hold: nothing equals nan"},
      {"speed = [-inf, -inf]", "3: speed = [-inf, -inf] can never hold: no value is infinite"},
      {"speedKmh = [inf, inf]", "3: speedKmh = [inf, inf] can never hold: no value is infinite"},
      {"native = \"SET_VEHICLE_FORWARD_SPEED\"\nargs = [\"*\", 1e39]",
       "4: args: argument 2 of SET_VEHICLE_FORWARD_SPEED = 1e+39 can never hold: it is beyond the "
       "largest 32-bit float"},
      {"native = \"SET_VEHICLE_FORWARD_SPEED\"\nargs = [\"*\", nan]",
       "4: args: argument 2 of SET_VEHICLE_FORWARD_SPEED = nan can never hold: nothing equals nan"},
      {"native = \"PLAY_SOUND_FRONTEND\"\nargs = [1.5, \"*\", \"*\", \"*\"]",
       "4: args: argument 1 of PLAY_SOUND_FRONTEND = 1.5 can never hold: the argument is a 32-bit "
       "whole number"},
      {"native = \"PLAY_SOUND_FRONTEND\"\nargs = [[1.2, 1.8], \"*\", \"*\", \"*\"]",
       "4: args: argument 1 of PLAY_SOUND_FRONTEND = [1.2, 1.8] can never hold: the argument is a "
       "32-bit whole number"},
      {"native = \"PLAY_SOUND_FRONTEND\"\nargs = [5000000000, \"*\", \"*\", \"*\"]",
       "4: args: argument 1 of PLAY_SOUND_FRONTEND = 5e+09 can never hold: the argument is a "
       "32-bit "
       "whole number"},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("[[expect]]\nat = 1\n") + c.text + "\n";
    const std::string error = errorOf(text);
    EXPECT_EQ(error.rfind(std::string("s.toml:") + c.error, 0), 0u) << text << "\n got: " << error;
  }
  // An open end is no bound at all.
  const Scenario s = parseScenario(
      "[[expect]]\nat = 1\nreserve = [0, inf]\nspeed = [-inf, 30]\n"
      "[[expect]]\nat = 1\nnative = \"PLAY_SOUND_FRONTEND\"\nargs = [[-inf, inf], \"*\", \"*\", "
      "\"*\"]\n",
      "s.toml");
  EXPECT_EQ(s.expectations[0].reserve->second, HUGE_VAL);
  EXPECT_EQ(s.expectations[0].speed->first, -HUGE_VAL);
  EXPECT_EQ(s.expectations[1].args[0].range.first, -HUGE_VAL);
}

// --trace writes a boolean argument as 0 or 1 and a float as the shortest text of that float:
// both read back as the very argument.
TEST(ScenarioLoaderTest, ArgumentsAsTheTraceWritesThem) {
  // A flag argument takes 1 and 0 as true and false. A float argument's number is rounded to a
  // 32-bit float and widened back, and both ends of its range are that value, so the float the
  // plug-in passed compares equal.
  const Scenario s = parseScenario(R"([[expect]]
at = 1
native = "END_TEXT_COMMAND_THEFEED_POST_TICKER"
args = [1,0]
[[expect]]
at = 1
native = "SET_VEHICLE_FORWARD_SPEED"
args = [1,42.445984]
)",
                                   "s.toml");
  EXPECT_EQ(s.expectations[0].args[0].kind, ArgumentCheck::Kind::Flag);
  EXPECT_TRUE(s.expectations[0].args[0].flag);
  EXPECT_FALSE(s.expectations[0].args[1].flag);
  const std::pair<double, double> speed = s.expectations[1].args[1].range;
  EXPECT_EQ(speed.first, static_cast<double>(42.445984f));
  EXPECT_EQ(speed.second, static_cast<double>(42.445984f));
  // 2 and 1.0 are refused for a flag: only the whole numbers 1 and 0 stand for true and false.
  EXPECT_EQ(errorOf("[[expect]]\nat = 1\nnative = \"END_TEXT_COMMAND_THEFEED_POST_TICKER\"\n"
                    "args = [2, \"*\"]\n"),
            "s.toml:4: args: argument 1 of END_TEXT_COMMAND_THEFEED_POST_TICKER must be true, "
            "false, 1, 0 or \"*\"");
  EXPECT_EQ(errorOf("[[expect]]\nat = 1\nnative = \"END_TEXT_COMMAND_THEFEED_POST_TICKER\"\n"
                    "args = [1.0, \"*\"]\n"),
            "s.toml:4: args: argument 1 of END_TEXT_COMMAND_THEFEED_POST_TICKER must be true, "
            "false, 1, 0 or \"*\"");
}

// The player and the settings file as the events leave them, in time order: an action that
// could not happen then is refused at its own line.
TEST(ScenarioLoaderTest, ActionsTheMomentRulesOutAreRefused) {
  // ini = "" means a quillon.ini is there from the start, and without [player] the player starts
  // on foot. The five world lines come first, so a case's third line is the file's eighth.
  const std::string world =
      "ini = \"\"\n[[vehicle]]\nname = \"car\"\n[[vehicle]]\nname = \"van\"\n";
  struct Case {
    const char* text; // after world; the fault is on line 6 + its line here
    const char* error;
  };
  // The player's state is followed event by event in time order, so after the leave at 1 s, the
  // leave at 2 s finds the player already on foot. A controlDown list that holds 190 twice is
  // refused at its second 190.
  const Case cases[] = {
      {"[[event]]\nat = 1\nleave = true\n",
       "8: leave = true cannot happen at 1 s: the player is on foot already"},
      {"[player]\nvehicle = \"car\"\n[[event]]\nat = 1\nleave = true\n[[event]]\nat = 2\n"
       "leave = true\n",
       "13: leave = true cannot happen at 2 s: the player is on foot already"},
      {"[player]\nvehicle = \"car\"\n[[event]]\nat = 1\nenter = \"car\"\n",
       "10: enter = \"car\" cannot happen at 1 s: the player is in car already"},
      {"[player]\nvehicle = \"car\"\n[[event]]\nat = 1\nswitchTo = \"van\"\nenter = \"van\"\n",
       "10: switchTo = \"van\" cannot happen at 1 s: the player is in van already"},
      {"[player]\ndead = true\n[[event]]\nat = 1\ndie = true\n",
       "10: die = true cannot happen at 1 s: the player is dead already"},
      {"[[event]]\nat = 1\nrespawn = true\n",
       "8: respawn = true cannot happen at 1 s: the player is alive"},
      {"[player]\nvehicle = \"car\"\ndead = true\n[[event]]\nat = 1\nswitchTo = \"van\"\n",
       "11: switchTo = \"van\" cannot happen at 1 s: the player is dead"},
      {"[[event]]\nat = 1\nremoveIni = true\n[[event]]\nat = 2\nremoveIni = true\n",
       "11: removeIni = true cannot happen at 2 s: there is no quillon.ini to remove"},
      // In time order, not file order: the later line acts first.
      {"[[event]]\nat = 2\nremoveIni = true\n[[event]]\nat = 1\nremoveIni = true\n",
       "8: removeIni = true cannot happen at 2 s: there is no quillon.ini to remove"},
      {"[[event]]\nat = 1\ncontrolDown = [190, 191, 190]\n",
       "8: controlDown = 190 cannot happen at 1 s: it is held already"},
      {"[[event]]\nat = 1\ncontrolDown = 191\ncontrolUp = [191, 190]\n",
       "9: controlUp = 190 cannot happen at 1 s: it is not held"},
      {"[[event]]\nat = 1\ncruiseSpeed = 30\n",
       "8: cruiseSpeed = 30 cannot happen at 1 s: the player has had no vehicle yet; say which: "
       "vehicle = \"...\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(errorOf(world + c.text), std::string("s.toml:") + c.error) << c.text;

  // What each action needs is there, set up by the actions before it (several in one event act
  // in the order the runner acts them).
  const Scenario s = parseScenario(world + R"([[event]]
at = 1
removeIni = true
controlDown = 191
controlUp = 191
enter = "car"
die = true
respawn = true
[[event]]
at = 2
ini = "[CONFIGURATION]\n"
removeIni = true
switchTo = "van"
speed = 5
[[event]]
at = 3
leave = true
inAir = true
[[event]]
at = 3
enter = "van"
)",
                                   "s.toml");
  // The event at 1 removes the file that ini = "" made, so the event at 2 needs its ini to write
  // one before removeIni. The two events at 3 are kept apart, giving four in all, and the leave in
  // the first lets enter "van" act in the second.
  EXPECT_EQ(s.events.size(), 4u);
}

// As Windows editors save a file: UTF-8 with or without its mark, UTF-16 (Notepad's "Unicode")
// in either byte order with its mark, CRLF or LF; the same scenario, and a fault on the same line.
// (Each text is written twice, for the compiler to encode.)
TEST(ScenarioLoaderTest, FilesAsWindowsEditorsSaveThemReadAlike) {
#define QUILLON_TEXTS(prefix)                                                                      \
  prefix##"description = \"J\u00fcrgen \u041c\u043e\u0434\u0441 \u6a21\u7ec4 \U0001F697\"\r\n"   \
  "duration = 2\r\n",                                                                              \
      prefix##"duration = 2\r\n\r\nfrmeMs = 20\n"
  const std::u8string utf8[] = {QUILLON_TEXTS(u8)};
  const std::u16string utf16Texts[] = {QUILLON_TEXTS(u)};
#undef QUILLON_TEXTS
  const auto bytes = [](const std::u8string& text) { return std::string(text.begin(), text.end()); };
  // The description must come back as these UTF-8 bytes, whatever encoding the file was saved in.
  const std::string description =
      bytes(u8"J\u00fcrgen \u041c\u043e\u0434\u0441 \u6a21\u7ec4 \U0001F697");
  // Each row pairs a valid file with a faulty one in the same encoding; only the first label is
  // printed.
  const std::pair<const char*, std::string> savings[][2] = {
      {{"UTF-8", bytes(utf8[0])}, {"", bytes(utf8[1])}},
      {{"UTF-8 with its mark", "\xEF\xBB\xBF" + bytes(utf8[0])}, {"", "\xEF\xBB\xBF" + bytes(utf8[1])}},
      {{"UTF-16 LE", utf16(utf16Texts[0], false)}, {"", utf16(utf16Texts[1], false)}},
      {{"UTF-16 BE", utf16(utf16Texts[0], true)}, {"", utf16(utf16Texts[1], true)}},
  };
  for (const auto& [good, bad] : savings) {
    Scenario scenario;
    EXPECT_EQ(loadedFrom(good.second, &scenario), "") << good.first;
    EXPECT_EQ(scenario.description, description) << good.first;
    const std::string said = loadedFrom(bad.second);
    EXPECT_EQ(said.rfind(":3: unknown key \"frmeMs\"", 0), 0u) << good.first << ": " << said;
  }
}

// UTF-16 that cannot be read, or that lacks its mark, is refused on its line with how to save it.
TEST(ScenarioLoaderTest, UnreadableUtf16SaysHowToSaveTheFile) {
  // There are four faults: the little-endian text one byte short; a lone high surrogate 0xD83D in
  // big endian; a lone low surrogate 0xDE97 in little endian; and the text with its two-byte mark
  // cut off. Each must be reported at the line where it falls and must carry the advice.
  const std::string advice =
      "save it as UTF-8 (in Notepad: File, Save As, Encoding: UTF-8) and run it again";
  const std::string text = utf16(u"duration = 2\nname = \"x\"\n", false);
  const std::pair<std::string, std::string> cases[] = {
      {text.substr(0, text.size() - 1),
       ":2: the file is UTF-16 (little endian), and its last character is cut short"},
      {utf16(u"duration = 2\n# \xD83D\n", true),
       ":2: the file is UTF-16 (big endian), and it holds half a character"},
      {utf16(u"duration = 2\n# \xDE97\n", false),
       ":2: the file is UTF-16 (little endian), and it holds half a character"},
      {text.substr(2), ":1: this looks like UTF-16 text without its byte order mark"},
  };
  for (const auto& [bytes, error] : cases) {
    const std::string said = loadedFrom(bytes);
    EXPECT_EQ(said.rfind(error, 0), 0u) << said;
    EXPECT_NE(said.find(advice), std::string::npos) << said;
  }
}
