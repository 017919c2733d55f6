// A drive acted live, event by event between frames as the window does it, replays from its
// recording to the same trace, frame for frame.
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

SDL_Event key(SDL_Keycode code, bool down, bool repeat = false) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.type = event.type;
  event.key.repeat = repeat;
  event.key.keysym.sym = code;
  return event;
}

SDL_Event pad(int button, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  event.cbutton.button = static_cast<Uint8>(button);
  return event;
}

std::string trace(const Scenario& scenario) {
  std::ostringstream out;
  TraceWriter writer(out);
  const RunResult result = runScenario(
      scenario, {.pluginPath = QUILLON_PLUGIN_PATH, .observer = &writer, .recordCalls = true});
  EXPECT_EQ(result.exitCode(), 0) << result.setupError << result.pluginError;
  return out.str();
}

// Acts the input as the window does: each SDL event turned into a scenario event just before the
// frame it arrived before; returns what a recording keeps, the trace and the end state.
struct LiveDrive {
  std::vector<ScenarioEvent> recorded;
  std::string trace;
  EndState end;
};

LiveDrive driveLive(const Scenario& start, const std::multimap<std::uint64_t, SDL_Event>& input,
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
      LiveInput in = mapper.translate(it->second, run.world());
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
  const std::multimap<std::uint64_t, SDL_Event> input = {
      {30, key(SDLK_F5, true)},
      {33, key(SDLK_F5, false)},
      {120, key(SDLK_LSHIFT, true)},
      {120, key(SDLK_w, true)},
      {150, key(SDLK_w, true, true)},
      {152, key(SDLK_LSHIFT, true, true)},
      {170, key(SDLK_w, false)},
      {170, key(SDLK_LSHIFT, false)},
      {200, pad(SDL_CONTROLLER_BUTTON_A, true)},
      {230, pad(SDL_CONTROLLER_BUTTON_A, false)},
      {240, key(SDLK_SPACE, true)},
      {260, key(SDLK_SPACE, false)},
      {270, key(SDLK_v, true)},
      {272, key(SDLK_v, false)},
      {300, key(SDLK_i, true)},
      {330, key(SDLK_k, true)},
      {360, key(SDLK_k, true)},
      {361, key(SDLK_f, true)}, // the last vehicle is the boat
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
    SDL_Keycode switchKey;
  } worlds[] = {
      {"ini", R"(ini = "[CONFIGURATION]\nactivateKeyScript=F6\nmaxVel=300\n")", SDLK_F6},
      {"iniFile", R"(iniFile = "settings/quillon.ini")", SDLK_F7},
      {"no file", "", SDLK_F5}, // I creates the shipped file, whose key is F5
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
    const std::multimap<std::uint64_t, SDL_Event> input = {
        {20, key(SDLK_i, true)},
        {22, key(SDLK_i, false)},
        {secondI, key(SDLK_i, true)},
        {secondI + 2, key(SDLK_i, false)},
        {switchAt, key(world.switchKey, true)},
        {switchAt + 3, key(world.switchKey, false)},
        {120, key(SDLK_LSHIFT, true)},
        {120, key(SDLK_w, true)},
        {170, key(SDLK_w, false)},
        {170, key(SDLK_LSHIFT, false)},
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
