// The recording writer: what it writes reads back through the scenario loader as the same world,
// the same events at the same frames, and an end state that holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

#include "host/keys.h"
#include "sim/core/temp_dir.h"
#include "sim/play/recording.h"
#include "sim/scenario_file/scenario_file.h"

namespace {

// What an event does: its time is compared as a frame, and its file line is the reader's own.
ScenarioEvent actions(ScenarioEvent e) {
  e.at = 0.0;
  e.line = 0;
  return e;
}

Scenario startWorld() {
  Scenario s;
  s.name = "start";
  s.frameMs = 1000.0 / 60.0;
  s.startTick = 4294965000u;
  s.screenWidth = 800;
  s.screenHeight = 450;
  s.ini = "[CONFIGURATION]\r\nactivateKeyScript=F6\n; a \"quoted\" \\ note\tand a tab\n";
  s.vehicles = {{"sedan", VehicleKind::Car, 22.2f, false, true, 24.7f},
                {"heli \"one\"", VehicleKind::Heli, 0.1f, true, false, 25.0f}};
  s.startVehicle = "sedan";
  s.throttle = true;
  return s;
}

ScenarioEvent at(const Scenario& s, std::uint64_t frame) {
  ScenarioEvent e;
  e.at = s.timeOf(frame);
  return e;
}

} // namespace

TEST(Recording, ReadsBackAsTheSameWorldAndEventsAtTheSameFrames) {
  const Scenario start = startWorld();
  TempDir dir(TempDir::StayOutside, "quillon-recording");
  dir.writeIni("[CONFIGURATION]\nactivateKeyScript=F7\n");
  std::vector<ScenarioEvent> events;
  events.push_back(at(start, 0));
  events.back().keysDown = {keyW, keyShift};
  events.back().throttle = true;
  events.push_back(at(start, 0)); // same frame: stays second
  events.back().keysUp = {0x2A};  // a key without a name: written as its code
  events.push_back(at(start, 7));
  events.back().ini = "\nstarts with a line break";
  events.back().controlsDown = {190, 191};
  events.push_back(at(start, 61));
  events.back().removeIni = true;
  events.back().controlsUp = {191};
  events.back().leave = true;
  events.back().keysTapped = {keyF5};
  events.push_back(at(start, 62));
  events.back().enter = "sedan";
  events.back().iniFile = dir.iniPath().string(); // an absolute path reads back as itself
  events.back().vehicle = "heli \"one\"";
  events.back().speed = 12.3f;
  events.back().cruiseSpeed = 0.3f;
  events.back().inAir = false;
  events.back().onAllWheels = true;
  events.push_back(at(start, 99));
  events.back().switchTo = "heli \"one\"";
  events.back().die = true;
  events.back().brake = false;
  events.back().resolution = {{1920, 1080}};
  events.push_back(at(start, 100));
  events.back().respawn = true;

  const Scenario read = parseScenario(recordingText(start, events, 100, std::nullopt), "r.toml");
  EXPECT_EQ(read.frameMs, start.frameMs);
  EXPECT_EQ(read.startTick, start.startTick);
  EXPECT_EQ(read.frameCount(), 100u);
  EXPECT_EQ(std::tie(read.screenWidth, read.screenHeight, read.ini, read.startVehicle,
                     read.startDead, read.throttle),
            std::tie(start.screenWidth, start.screenHeight, start.ini, start.startVehicle,
                     start.startDead, start.throttle));
  ASSERT_EQ(read.vehicles.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const VehicleSetup &a = read.vehicles[i], &b = start.vehicles[i];
    EXPECT_EQ(std::tie(a.name, a.kind, a.speed, a.inAir, a.onAllWheels, a.cruiseSpeed),
              std::tie(b.name, b.kind, b.speed, b.inAir, b.onAllWheels, b.cruiseSpeed));
  }
  ASSERT_EQ(read.events.size(), 6u); // the one at frame 100 came after the last frame
  for (std::size_t i = 0; i < read.events.size(); ++i) {
    EXPECT_EQ(read.frameAt(read.events[i].at), start.frameAt(events[i].at)) << i;
    EXPECT_TRUE(actions(read.events[i]) == actions(events[i])) << "event " << i;
  }
  EXPECT_TRUE(read.expectations.empty());
}

TEST(Recording, EveryFrameTimeNamesItsFrame) {
  for (double frameMs : {1000.0 / 60.0, 33.333, 16.0, 1000.0 / 144.0, 0.1, 1000.0}) {
    Scenario s;
    s.frameMs = frameMs;
    for (std::uint64_t frame : {0ull, 1ull, 2ull, 59ull, 60ull, 61ull, 1234ull, 216000ull}) {
      const std::string text = frameTimeText(s, s.timeOf(frame));
      EXPECT_EQ(s.frameAt(std::strtod(text.c_str(), nullptr)), frame)
          << frameMs << " ms, frame " << frame << ": " << text;
    }
  }
}

TEST(Recording, EndStateIsPinnedAtTheLastFrame) {
  const Scenario start = startWorld();
  for (const float value : {58.2f, 100.0f, 0.0f, 99.99999f, 1e-7f, 33.333332f, 0.0005f}) {
    const EndState end{true, value, value * 2};
    const Scenario read = parseScenario(recordingText(start, {}, 30, end), "r.toml");
    ASSERT_EQ(read.expectations.size(), 1u);
    const Expectation& e = read.expectations.front();
    EXPECT_EQ(read.frameAt(e.from), 29u);
    EXPECT_EQ(e.modActive, true);
    for (const auto& [range, pinned] :
         {std::pair{*e.reserve, double(value)}, std::pair{*e.speed, double(value * 2)}}) {
      EXPECT_LE(range.first, pinned) << value;
      EXPECT_GE(range.second, pinned) << value;
      EXPECT_LE(range.second - range.first, 0.0021) << value;
    }
  }
  const EndState onFoot{false, 5.0f, std::nullopt};
  const Scenario read = parseScenario(recordingText(start, {}, 30, onFoot), "r.toml");
  EXPECT_FALSE(read.expectations.front().speed); // a speed check fails on foot
}
