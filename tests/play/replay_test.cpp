// A drive acted live, event by event between frames as the play page's drive does it, replays
// from its recording to the same trace, frame for frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "sim/cli/report.h"
#include "sim/core/temp_dir.h"
#include "sim/play/input.h"
#include "sim/play/recording.h"
#include "sim/scenario_file/scenario_file.h"

namespace fs = std::filesystem;

namespace {

const char* const worldText = R"(duration = 30
ini = "[CONFIGURATION]\nactivateKeyScript=F5\nmaxVel=300\nuseWKey=1\n"

[[vehicle]]
name = "sedan"
speed = 20.0
cruiseSpeed = 30.0

[[vehicle]]
name = "dinghy"
kind = "boat"
speed = 8.0

[player]
vehicle = "sedan"
)";

// A key or pad button as the page reports it.
struct Input {
  PageKey key;
  int button = -1; // a pad button when not -1
  bool down = true;
};

Input key(const char* code, const char* name, bool down, bool repeat = false) {
  return {PageKey{code, name, down, repeat}, -1, down};
}
Input f(int number, bool down) {
  const std::string name = "F" + std::to_string(number);
  return key(name.c_str(), name.c_str(), down);
}
Input pad(int button, bool down) { return {{}, button, down}; }

std::string trace(const Scenario& scenario) {
  std::ostringstream out;
  TraceWriter writer(out);
  const RunResult result = runScenario(
      scenario, {.pluginPath = QUILLON_PLUGIN_PATH, .observer = &writer, .recordCalls = true});
  EXPECT_EQ(result.exitCode(), 0) << result.setupError << result.pluginError;
  return out.str();
}

// Acts the input as the drive does: each key or button turned into a scenario event just before the
// frame it arrived before; returns what a recording keeps, the trace and the end state.
struct LiveDrive {
  std::vector<ScenarioEvent> recorded;
  std::string trace;
  EndState end;
};

LiveDrive driveLive(const Scenario& start, const std::multimap<std::uint64_t, Input>& input,
                    std::uint64_t frames) {
  LiveDrive drive;
  Scenario live = start;
  live.duration = 86400.0;
  std::ostringstream trace;
  TraceWriter writer(trace);
  ScenarioRun run(live, {.pluginPath = QUILLON_PLUGIN_PATH, .observer = &writer});
  EXPECT_TRUE(run.start());
  InputMapper mapper = InputMapper::forWorld(start);
  while (run.frame() < frames) {
    const auto [first, last] = input.equal_range(run.frame());
    for (auto it = first; it != last; ++it) {
      const Input& given = it->second;
      LiveInput in = given.button >= 0 ? mapper.padButton(given.button, given.down)
                                       : mapper.key(given.key, run.world());
      if (in.kind != LiveInput::Kind::Event) continue;
      in.event.at = run.time();
      EXPECT_TRUE(run.act(in.event));
      if (in.recorded) drive.recorded.push_back(in.event);
    }
    if (!run.step()) break;
  }
  const PluginFrame& last = run.lastSample();
  drive.end = {last.modActive, last.boostLevel, last.speed};
  const RunResult result = run.finish();
  EXPECT_TRUE(result.pluginError.empty()) << result.pluginError;
  drive.trace = trace.str();
  return drive;
}

} // namespace

TEST(LiveReplay, RecordedDriveReplaysToTheSameTrace) {
  const Scenario start = parseScenario(worldText, "world.toml");
  // Frame -> what arrives before it: switch on, boost with repeats, pad, jump, boat, file gone.
  const std::multimap<std::uint64_t, Input> input = {
      {30, f(5, true)},
      {33, f(5, false)},
      {120, key("ShiftLeft", "Shift", true)},
      {120, key("KeyW", "W", true)},
      {150, key("KeyW", "W", true, true)},
      {152, key("ShiftLeft", "Shift", true, true)},
      {170, key("KeyW", "w", false)},
      {170, key("ShiftLeft", "Shift", false)},
      {200, pad(padButtonA, true)},
      {230, pad(padButtonA, false)},
      {240, key("Space", " ", true)},
      {260, key("Space", " ", false)},
      {270, key("KeyV", "v", true)},
      {272, key("KeyV", "v", false)},
      {300, key("KeyI", "i", true)},
      {330, key("KeyK", "k", true)},
      {360, key("KeyK", "k", true)},
      {361, key("KeyF", "f", true)}, // the last vehicle is the boat
  };
  const std::uint64_t frames = 400;
  const LiveDrive live = driveLive(start, input, frames);
  const std::string text = recordingText(start, live.recorded, frames, live.end);
  const Scenario replay = parseScenario(text, "recorded.toml");
  EXPECT_EQ(replay.frameCount(), frames);
  EXPECT_TRUE(trace(replay) == live.trace) << text; // and the end state held
  EXPECT_NE(live.trace.find("SET_VEHICLE_FORWARD_SPEED"), std::string::npos);
}

// From every starting quillon.ini: switched on with the file's own key, the file deleted and
// created again by the I key (as the world had it), a boost; the recording, kept in a folder of
// its own, replays to the live trace.
TEST(LiveReplay, EveryStartingSettingsFileReplaysToTheLiveTrace) {
  TempDir dir(TempDir::StayOutside, "quillon-replay");
  // UTF-16 as Notepad saves it: a recording must keep the file's bytes, not its text.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("[CONFIGURATION]\r\nactivateKeyScript=F7\r\nmaxVel=300\r\n"))
    utf16 += {c, '\0'};
  fs::create_directories(dir.file("settings"));
  fs::create_directories(dir.file("recordings"));
  ASSERT_TRUE(dir.write("settings/quillon.ini", utf16));
  const struct {
    const char* name;
    const char* iniLine;
    int switchKey; // F1 to F12
  } worlds[] = {
      {"ini", R"(ini = "[CONFIGURATION]\nactivateKeyScript=F6\nmaxVel=300\n")", 6},
      {"iniFile", R"(iniFile = "settings/quillon.ini")", 7},
      {"no file", "", 5}, // I creates the shipped file, whose key is F5
  };
  for (const auto& world : worlds) {
    SCOPED_TRACE(world.name);
    const std::string text = std::string("duration = 30\n") + world.iniLine + R"(

[[vehicle]]
name = "sedan"
speed = 20.0
cruiseSpeed = 30.0

[player]
vehicle = "sedan"
)";
    ASSERT_TRUE(dir.write("world.toml", text));
    const Scenario start = loadScenarioFile(dir.file("world.toml").string());
    const bool startsWithFile = start.ini || start.iniFile;
    // A file world is switched on, loses its file and gets it back; the other gets one, is
    // switched on once the plug-in has read it, and loses it after the boost.
    const std::uint64_t switchAt = startsWithFile ? 10 : 100, secondI = startsWithFile ? 60 : 200;
    const std::multimap<std::uint64_t, Input> input = {
        {20, key("KeyI", "i", true)},
        {22, key("KeyI", "i", false)},
        {secondI, key("KeyI", "i", true)},
        {secondI + 2, key("KeyI", "i", false)},
        {switchAt, f(world.switchKey, true)},
        {switchAt + 3, f(world.switchKey, false)},
        {120, key("ShiftLeft", "Shift", true)},
        {120, key("KeyW", "W", true)},
        {170, key("KeyW", "w", false)},
        {170, key("ShiftLeft", "Shift", false)},
    };
    const LiveDrive live = driveLive(start, input, 240);
    EXPECT_NE(live.trace.find("QUILLON ACTIVATED"), std::string::npos);
    EXPECT_NE(live.trace.find("SET_VEHICLE_FORWARD_SPEED"), std::string::npos);
    // The I key deletes the file the world started with and creates it again as it was; in a
    // world without one it creates the shipped file first.
    std::vector<ScenarioEvent> iniEvents;
    std::copy_if(live.recorded.begin(), live.recorded.end(), std::back_inserter(iniEvents),
                 [](const ScenarioEvent& e) { return e.ini || e.iniFile || e.removeIni; });
    ASSERT_EQ(iniEvents.size(), 2u);
    const ScenarioEvent &removed = iniEvents[startsWithFile ? 0 : 1],
                        &created = iniEvents[startsWithFile ? 1 : 0];
    EXPECT_TRUE(removed.removeIni);
    const IniSource expected = startsWithFile ? IniSource{start.ini, start.iniFile}
                                              : IniSource{std::string(shippedIniText()), {}};
    EXPECT_EQ(created.ini, expected.text);
    EXPECT_EQ(created.iniFile, expected.file);

    const fs::path recording = dir.file("recordings/drive.toml");
    std::ofstream(recording, std::ios::binary)
        << recordingText(start, live.recorded, 240, live.end, recording.parent_path().string());
    const Scenario replay = loadScenarioFile(recording.string());
    EXPECT_TRUE(trace(replay) == live.trace) << recordingText(start, live.recorded, 240, live.end);
  }
}
