// The scenario file writer: what it writes, the reader reads back as the same scenario (texts that
// need escapes, ini texts over several lines, every kind of event and expectation), and how it
// lays a file out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/core/temp_dir.h"
#include "sim/scenario/event_kinds.h"
#include "sim/scenario_file/scenario_file.h"
#include "sim/scenario_file/scenario_toml.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Written and read back, with what is the file's own (its name, the lines of its tables) taken
// from the original.
Scenario writtenAndRead(const Scenario& scenario) {
  const std::string text = scenarioToml(scenario);
  Scenario read;
  try {
    read = parseScenario(text, "written.toml");
  } catch (const ScenarioError& error) {
    ADD_FAILURE() << error.what() << "\n" << text;
    return read;
  }
  read.source = scenario.source;
  for (std::size_t i = 0; i < read.events.size() && i < scenario.events.size(); ++i)
    read.events[i].line = scenario.events[i].line;
  for (std::size_t i = 0; i < read.expectations.size() && i < scenario.expectations.size(); ++i)
    read.expectations[i].line = scenario.expectations[i].line;
  return read;
}

ScenarioEvent& eventAt(Scenario& s, double at) {
  ScenarioEvent& e = s.events.emplace_back();
  e.at = at;
  return e;
}

Expectation& expectAt(Scenario& s, double from, double to) {
  Expectation& e = s.expectations.emplace_back();
  e.from = from;
  e.to = to;
  return e;
}

ArgumentCheck range(double low, double high) {
  ArgumentCheck check;
  check.kind = ArgumentCheck::Kind::Range;
  check.range = {low, high};
  return check;
}

ArgumentCheck flag(bool value) {
  ArgumentCheck check;
  check.kind = ArgumentCheck::Kind::Flag;
  check.flag = value;
  return check;
}

ArgumentCheck text(const std::string& contained) {
  ArgumentCheck check;
  check.kind = ArgumentCheck::Kind::Text;
  check.text = contained;
  return check;
}

// Every key of the format, every kind of event and expectation, texts that need escapes.
Scenario everything(const std::string& iniFile) {
  Scenario s;
  s.name = "a \"quoted\" \\ name\twith a tab, caf\u00e9 \u20ac \U0001F600";
  s.description = "two lines:\nthe second \"quoted\"";
  s.frameMs = 1000.0 / 144.0;
  s.startTick = 4294967295u;
  s.duration = 4.0;
  s.screenWidth = 16384;
  s.screenHeight = 1;
  s.ini = "[CONFIGURATION]\r\nactivateKeyScript=F6\n; a \"quoted\" \\ note\tand a tab\n"
          "maxVel=\x01\x1f\x7f\n\"\"\"\nends with a quote\"";
  s.vehicles = {{"sedan", VehicleKind::Car, 22.2f, false, true, 24.7f},
                {"heli \"one\"", VehicleKind::Heli, 1e-7f, true, false, 25.0f},
                {"v\u00e9lo", VehicleKind::Bike, 1000.0f, false, true, 0.0f},
                {"plane", VehicleKind::Plane, 0.1f, true, true, 33.333332f},
                {"boat", VehicleKind::Boat},
                {"train", VehicleKind::Train}};
  s.startVehicle = "sedan";
  s.throttle = true;

  ScenarioEvent& keys = eventAt(s, 0.0);
  keys.keysDown = {'W', 0x10, 0x74, '5'};
  keys.throttle = true;
  keys.ini = "\nstarts with a line break";
  ScenarioEvent& codes = eventAt(s, 0.0); // at the same time: stays second
  codes.keysUp = {0x2A};                  // a key without a name: written as its code
  codes.controlsDown = {190, 191};
  ScenarioEvent& tap = eventAt(s, 0.5);
  tap.keysTapped = {0x74};
  tap.controlsUp = {191};
  tap.iniFile = iniFile;
  ScenarioEvent& leave = eventAt(s, 1.0);
  leave.removeIni = true;
  leave.leave = true;
  ScenarioEvent& enter = eventAt(s, 1.25);
  enter.enter = "heli \"one\"";
  enter.vehicle = "v\u00e9lo";
  enter.speed = 12.3f;
  enter.cruiseSpeed = 0.3f;
  enter.inAir = false;
  enter.onAllWheels = true;
  enter.brake = false;
  ScenarioEvent& across = eventAt(s, 2.0);
  across.switchTo = "sedan";
  across.resolution = {{1920, 1080}};
  eventAt(s, 1.0 / 3.0 + 2.0).die = true;
  ScenarioEvent& respawn = eventAt(s, 3.0);
  respawn.respawn = true;
  respawn.ini = "[CONFIGURATION]\nmaxVel=300\n";
  ScenarioEvent& last = eventAt(s, 3.5);
  last.speed = 0.0f;
  last.cruiseSpeed = 1000.0f;
  last.keysUp = {'W', 0x10, 0x74};

  Expectation& state = expectAt(s, 0.25, 0.25);
  state.modActive = true;
  state.reserve = {50.0, 50.0};
  state.speed = {0.0, inf};
  state.speedKmh = {-inf, 36.5};
  Expectation& texts = expectAt(s, 0.5, 4.0); // a span may end at the end of the run
  texts.banner = "QUILLON \"ON\" \\ \u00e9";
  texts.noStatus = true;
  texts.called = {"DRAW_RECT", "SET_TEXT_FONT"};
  texts.notCalled = {"ANIMPOSTFX_PLAY"};
  Expectation& end = expectAt(s, 0.0, 0.0);
  end.from = end.to = s.timeOf(s.frameCount() - 1); // at = "end"
  end.modActive = false;
  end.status = "line\nbreak";
  end.noBanner = true;
  end.native = "IS_PED_IN_VEHICLE";
  end.count = {{1.0, 5.0}};
  end.args = {{}, range(0.5, 2.5), flag(false)};
  Expectation& floats = expectAt(s, 1.0, 1.0);
  floats.native = "SET_VEHICLE_FORWARD_SPEED";
  floats.count = {{3.0, 3.0}};
  floats.args = {range(1.0, 1.0), range(double(0.1f), double(0.2f))};
  Expectation& name = expectAt(s, 1.5, 1.5);
  name.native = "ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME";
  name.args = {text("QUILLON \"x\" \\ \u00e9\x01")};
  Expectation& addresses = expectAt(s, 2.0, 3.0);
  addresses.native = "GET_SCREEN_RESOLUTION";
  addresses.args = {{}, {}};
  addresses.reserve = {0.0, 100.0};
  return s;
}

// One scenario around one text, given as the name, the description, the ini text, a vehicle's
// name and an expectation's banner.
Scenario aroundText(const std::string& text) {
  Scenario s;
  s.name = s.description = text;
  s.ini = text;
  s.vehicles = {{.name = text.empty() ? "x" : text}};
  s.startVehicle = s.vehicles[0].name;
  expectAt(s, 1.0, 1.0).banner = text;
  return s;
}

} // namespace

TEST(ScenarioFileWriter, EveryKeyReadsBackAsTheSameScenario) {
  TempDir dir(TempDir::StayOutside, "quillon-writer");
  ASSERT_TRUE(dir.write("a \"quoted\" name.ini", "[CONFIGURATION]\n"));
  const Scenario s = everything(dir.file("a \"quoted\" name.ini").string());
  for (const EventKindInfo& kind : eventKinds) // every kind declared, so every writer line
    EXPECT_TRUE(std::any_of(s.events.begin(), s.events.end(), kind.isSet))
        << "no event of everything() sets " << kind.key;
  EXPECT_TRUE(writtenAndRead(s) == s) << scenarioToml(s);
}

TEST(ScenarioFileWriter, TextsThatNeedEscapesReadBackTheSame) {
  const std::string texts[] = {
      "",
      "plain",
      "\"",
      "\"\"\"",
      "ends with a quote\"",
      "\\",
      "a line ending in a backslash\\\nnext",
      "tab\there, CR\rthere, form feed\f, backspace\b, escape\x1b, delete\x7f",
      std::string("a NUL\0inside", 12),
      "\x01\x02\x1f",
      "\n",
      "\nstarts with a line break",
      "\r\nstarts with CR LF",
      "ends with a line break\n",
      "two\n\nlines\r\nCR LF\n",
      "caf\u00e9 \u20ac \U0001F600 \U0010FFFF \u0080 \u07ff \u0800 \uffff",
      "'single quotes' and '''three'''",
      "# not a comment = \"and not a key\"\n[not a table]\n[[nor this]]",
  };
  for (const std::string& text : texts) {
    const Scenario s = aroundText(text);
    EXPECT_TRUE(writtenAndRead(s) == s) << "text: " << text << "\n" << scenarioToml(s);
  }
}

TEST(ScenarioFileWriter, NumbersReadBackExactly) {
  for (const double frameMs : {1000.0 / 60.0, 1000.0 / 144.0, 0.1, 1000.0, 8.0, 33.333}) {
    for (const double duration : {0.001, 1.0 / 3.0, 10.0, 86400.0, 12345.678901234567}) {
      Scenario s;
      s.frameMs = frameMs;
      s.duration = duration;
      s.startTick = 0;
      for (const float speed : {0.0f, 22.2f, 1e-7f, 99.99999f, 33.333332f, 1000.0f, 0.1f})
        s.vehicles.push_back({.name = "v" + std::to_string(s.vehicles.size()),
                              .speed = speed,
                              .cruiseSpeed = speed});
      ScenarioEvent& e = eventAt(s, s.timeOf(s.frameCount() / 3));
      e.vehicle = "v1";
      e.speed = 83.333f;
      expectAt(s, 0.0, duration).speed = {1e-300, 1.0 / 3.0};
      expectAt(s, 0.0, 0.0).reserve = {std::nextafter(50.0, 0.0), 50.0};
      const double last = s.timeOf(s.frameCount() - 1);
      expectAt(s, last, last).modActive = false; // at = "end"
      EXPECT_TRUE(writtenAndRead(s) == s) << scenarioToml(s);
    }
  }
}

// A byte that is not part of UTF-8 is written as the Latin-1 character of that number, as the
// sweep's odd maxVel values need: TOML holds only UTF-8.
TEST(ScenarioFileWriter, BytesThatAreNotUtf8AreWrittenAsLatin1) {
  const struct {
    std::string written, read;
  } cases[] = {
      {"\xa0"
       "300",
       "\u00a0"
       "300"},
      {"\xff\xfe", "\u00ff\u00fe"},
      {"\xc3z", "\u00c3z"},                             // a sequence cut short
      {"\xe2\x82", "\u00e2\u0082"},                     // cut short by the end
      {"\xc0\x80", "\u00c0\u0080"},                     // an overlong NUL
      {"\xed\xa0\x80", "\u00ed\u00a0\u0080"},           // a surrogate
      {"\xf4\x90\x80\x80", "\u00f4\u0090\u0080\u0080"}, // past U+10FFFF
      {"caf\xc3\xa9 \xa0", "caf\u00e9 \u00a0"},         // UTF-8 stays as it is
  };
  for (const auto& c : cases) {
    Scenario s;
    s.ini = c.written;
    EXPECT_EQ(parseScenario(scenarioToml(s), "s.toml").ini, c.read) << scenarioToml(s);
  }
}

TEST(ScenarioFileWriter, WritesTheKeysOfHandWrittenFiles) {
  Scenario s;
  s.name = "short";
  s.duration = 2.5;
  s.ini = "[CONFIGURATION]\nmaxVel=300\n";
  s.vehicles = {{.name = "car", .speed = 20.0f}, {.name = "heli", .kind = VehicleKind::Heli}};
  s.startVehicle = "car";
  ScenarioEvent& e = eventAt(s, 0.5);
  e.keysDown = {0x10, 'W'};
  e.keysTapped = {0x74};
  e.controlsDown = {191};
  eventAt(s, 1.0).keysUp = {0x2A};
  expectAt(s, 0.0, 0.0).modActive = true;
  expectAt(s, s.timeOf(s.frameCount() - 1), s.timeOf(s.frameCount() - 1)).reserve = {0.0, 100.0};
  EXPECT_EQ(scenarioToml(s, {.comment = "first line\nsecond"}), R"(# first line
# second
name = "short"
duration = 2.5
resolution = [1280, 720]
ini = """[CONFIGURATION]
maxVel=300
"""

[[vehicle]]
name = "car"
kind = "car"
speed = 20.0
cruiseSpeed = 25.0

[[vehicle]]
name = "heli"
kind = "heli"
speed = 0.0
cruiseSpeed = 25.0

[player]
vehicle = "car"

[[event]]
at = 0.5
keyDown = ["SHIFT", "W"]
keyTap = "F5"
controlDown = 191

[[event]]
at = 1.0
keyUp = 0x2A

[[expect]]
at = 0.0
modActive = true

[[expect]]
at = "end"
reserve = [0.0, 100.0]
)");
  // Without a name the reader names it after its file.
  EXPECT_EQ(parseScenario(scenarioToml(s, {.name = false}), "dir/file.toml").name, "file");
}
