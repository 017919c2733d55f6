// sim/win/stress.cpp - quillon-stress.exe: quillon.asi under load on Windows.
//   hour FILE.toml  plays a long scenario to its end and measures the process's heap every game
//                   minute: it must be flat once warmed up.
//   flood           a Windows thread floods the plug-in's keyboard handler while its script runs
//                   its passes; every frame must keep the per-frame rules and the key table's.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/keys.h"
#include "sim/core/driven_host.h"
#include "sim/core/plugin_frame.h"
#include "sim/scenario/runner.h"
#include "sim/scenario_file/scenario_file.h"
#include "testkit/frame_rules.h"

namespace fs = std::filesystem;

namespace {

fs::path besideThisProgram(const char* name) {
  wchar_t path[32768];
  const DWORD length = GetModuleFileNameW(nullptr, path, std::size(path));
  return fs::path(std::wstring(path, length)).parent_path() / name;
}

// Bytes in use in every heap of the process, the C runtime's included.
std::uint64_t heapInUse() {
  HANDLE heaps[256];
  const DWORD count = GetProcessHeaps(std::size(heaps), heaps);
  std::uint64_t busy = 0;
  for (DWORD i = 0; i < count && i < std::size(heaps); ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
    HeapUnlock(heaps[i]);
  }
  return busy;
}

int hour(const char* scenarioPath) {
  const Scenario scenario = loadScenarioFile(scenarioPath);
  ScenarioRun run(scenario, {.pluginPath = besideThisProgram("quillon.asi").string(),
                             .observer = nullptr,
                             .recordCalls = false});
  if (!run.start()) return std::fprintf(stderr, "%s\n", run.finish().setupError.c_str()), 2;
  const std::uint64_t framesPerMinute = scenario.frameAt(60.0), warmUpMinutes = 2;
  std::uint64_t afterWarmUp = 0, highest = 0, atEnd = 0;
  const ULONGLONG started = GetTickCount64();
  while (run.step()) {
    if (run.frame() % framesPerMinute != 0) continue;
    atEnd = heapInUse();
    if (run.frame() == warmUpMinutes * framesPerMinute) afterWarmUp = atEnd;
    if (afterWarmUp) highest = std::max(highest, atEnd);
  }
  const RunResult result = run.finish();
  const bool flat = afterWarmUp && atEnd <= afterWarmUp;
  std::printf("%s: %llu frames in %.1f s; heap in use %llu bytes after %llu minutes of warm-up, "
              "%llu at the end, at most %llu: %s\n",
              scenario.name.c_str(), static_cast<unsigned long long>(result.summary.frames),
              (GetTickCount64() - started) / 1000.0, static_cast<unsigned long long>(afterWarmUp),
              static_cast<unsigned long long>(warmUpMinutes),
              static_cast<unsigned long long>(atEnd), static_cast<unsigned long long>(highest),
              flat ? "flat" : "GROWING");
  if (!result.pluginError.empty()) std::printf("plug-in error %s\n", result.pluginError.c_str());
  return flat && result.exitCode() == 0 ? 0 : 1;
}

// The player in a car, the shipped settings; the working directory a fresh folder.
struct FloodWorld {
  fs::path folder =
      fs::temp_directory_path() / ("quillon-stress-" + std::to_string(GetCurrentProcessId()));
  FloodWorld() {
    fs::create_directories(folder);
    fs::current_path(folder);
    std::ofstream("quillon.ini") << "[CONFIGURATION]\nactivateKeyScript=F5\nmaxVel=300\n"
                                    "screenEffect=1\nsoundEffect=1\nuseWKey=1\n";
  }
  ~FloodWorld() {
    std::error_code ignored;
    fs::current_path(folder.parent_path(), ignored);
    fs::remove_all(folder, ignored);
  }
};

// Beside the rules every frame keeps: no key table entry written but those of the keys sent that
// the table holds (255 and above go nowhere).
std::string brokenKeyTableRule(const PluginState& state) {
  for (std::uint32_t key = 0; key < 255; ++key) {
    const KeyState& entry = state.keyStates[key];
    const bool written = entry.tickCount.load() || entry.isUp.load() || entry.wasDown.load();
    if (written && key != keyShift && key != keyW && key != keyA && key != keyF5)
      return "the key table's entry " + std::to_string(key) + " was written";
  }
  return {};
}

int flood() {
  FloodWorld files;
  auto host = makeDrivenHost({.frameMs = 1000.0 / 60.0, .startTick = 3600000});
  World& world = host->world();
  world.enterVehicle(world.addVehicle({.name = "car", .speed = 20.0f, .cruiseSpeed = 25.0f}));
  world.throttle = true;
  if (!host->load(besideThisProgram("quillon.asi").string()))
    return std::fprintf(stderr, "%s\n", host->error().c_str()), 2;
  host->natives().logging = true; // the speed rule reads every call
  const PluginState state = host->pluginState();
  if (!state.found()) return std::fprintf(stderr, "no global %s\n", state.missing.c_str()), 2;

  struct Flood {
    DrivenHost* host;
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> sent{0};
  } flood{host.get()};
  const HANDLE keyboard = CreateThread(
      nullptr, 0,
      [](LPVOID argument) -> DWORD {
        auto& f = *static_cast<Flood*>(argument);
        const std::uint32_t keys[] = {keyF5, keyShift, keyW, keyA, 255, 0xFFFFFFFFu};
        for (std::uint64_t i = 0; !f.stop.load(); ++i) {
          f.host->sendKey(keys[i % std::size(keys)], (i / std::size(keys)) % 2 == 0);
          f.sent.fetch_add(1);
        }
        return 0;
      },
      &flood, 0, nullptr);
  while (flood.sent.load() < 1000)
    Sleep(0); // the flood is under way before frames run
  std::string broken;
  int switches = 0, boostSteps = 0, frames = 0;
  // At least 3,000 frames, and on until an F5 tap has been acted on and 3,000 more messages
  // have come while frames ran: how the threads interleave is the scheduler's.
  const std::uint64_t sentBefore = flood.sent.load();
  for (;
       broken.empty() &&
       (frames < 3000 || switches == 0 || flood.sent.load() < sentBefore + 3000) && frames < 300000;
       ++frames) {
    const bool wasActive = *state.modActive;
    host->natives().log.clear();
    if (!host->runFrame()) broken = "the host stopped the run: " + host->error();
    if (broken.empty()) broken = brokenFrameRule(state, world, host->natives().log, wasActive);
    if (broken.empty()) broken = brokenKeyTableRule(state);
    const PluginFrame frame = readPluginFrame(*host, state);
    switches += frame.modActive != wasActive; // each with its banner, or a rule broke
    boostSteps += frame.boostSteps;
  }
  flood.stop = true;
  WaitForSingleObject(keyboard, INFINITE);
  CloseHandle(keyboard);
  const std::uint64_t sentDuring = flood.sent.load() - sentBefore;
  std::printf("flood: %llu key messages from a Windows thread, %llu of them over %d frames; %d "
              "switches, %d boost steps; %s\n",
              static_cast<unsigned long long>(flood.sent.load()),
              static_cast<unsigned long long>(sentDuring), frames, switches, boostSteps,
              broken.empty() ? "every frame kept the rules" : ("BROKEN: " + broken).c_str());
  return broken.empty() && switches > 0 && sentDuring >= 3000 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::strcmp(argv[1], "hour") == 0) return hour(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "flood") == 0) return flood();
  } catch (const ScenarioError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  std::fprintf(stderr, "usage: quillon-stress hour SCENARIO.toml | quillon-stress flood\n");
  return 2;
}
