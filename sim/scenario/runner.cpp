// sim/scenario/runner.cpp - the frame loop: scenario events into the world and the keyboard,
// one host frame, then samples, timeline and expectations.
#include "sim/scenario/runner.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "settings/settings.h"
#include "sim/core/standin_host.h"
#include "sim/scenario/tracking.h"

namespace fs = std::filesystem;

namespace {

// Key auto-repeat, as Windows does it by default: a first repeat after half a second, then
// about thirty a second. The plug-in forgets a key 5 s after its last message, so a held key
// has to keep talking.
constexpr double repeatDelayMs = 500.0;
constexpr double repeatEveryMs = 33.0;
constexpr double tapLengthMs = 50.0; // a tap's release follows its press this much later

// A fresh temporary directory as the working directory, for the plug-in's quillon.ini; the
// caller's directory comes back when it goes.
class WorkingDirectory {
public:
  WorkingDirectory() {
    std::error_code ignored;
    original_ = fs::current_path(ignored);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillon-sim-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      error_ = "cannot make a temporary directory " + pattern + ": " + std::strerror(errno);
      return;
    }
    path_ = pattern;
    if (chdir(path_.c_str()) != 0)
      error_ = "cannot enter " + path_.string() + ": " + std::strerror(errno);
  }
  ~WorkingDirectory() {
    std::error_code ignored;
    if (!original_.empty() && chdir(original_.c_str()) != 0) std::perror("quillon-sim: chdir back");
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  const std::string& error() const { return error_; }
  bool writeIni(const std::string& text) {
    std::ofstream file(path_ / "quillon.ini", std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file);
  }
  void removeIni() {
    std::error_code ignored;
    fs::remove(path_ / "quillon.ini", ignored);
  }

private:
  fs::path original_, path_;
  std::string error_;
};

bool expectsCalls(const Scenario& scenario) {
  return std::any_of(
      scenario.expectations.begin(), scenario.expectations.end(),
      [](const Expectation& e) { return !e.called.empty() || !e.notCalled.empty(); });
}

std::string keyList(const std::vector<std::uint32_t>& codes) {
  std::string list;
  for (std::uint32_t code : codes)
    list += (list.empty() ? "" : "+") + keyName(code);
  return (codes.size() == 1 ? "key " : "keys ") + list;
}

std::string controlList(const std::vector<std::int32_t>& controls) {
  std::string list;
  for (std::int32_t control : controls)
    list += (list.empty() ? "" : "+") + std::to_string(control);
  return (controls.size() == 1 ? "pad control " : "pad controls ") + list;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts)
    text += (text.empty() ? "" : ", ") + part;
  return text;
}

class Run {
public:
  Run(const Scenario& scenario, const RunOptions& options)
      : scenario_(scenario), options_(options),
        host_(world_, {.frameMs = scenario.frameMs, .startTick = scenario.startTick}),
        timeline_(scenario), checker_(scenario) {}

  RunResult execute();

private:
  void setUpWorld();
  bool bindPlugin();
  bool apply(const ScenarioEvent& event, double nowMs); // every action, in the documented order
  bool applyIni(const ScenarioEvent& e, std::vector<std::string>& said);
  void applyInput(const ScenarioEvent& e, double nowMs, std::vector<std::string>& said);
  void applyPlayer(const ScenarioEvent& e, std::vector<std::string>& said);
  void applyDriving(const ScenarioEvent& e, std::vector<std::string>& said);
  std::string applyVehicleChanges(const ScenarioEvent& event);
  void sendKey(std::uint32_t code, bool down, double nowMs);
  void deliverKeysDue(double nowMs);
  FrameSample sample();
  std::string describeStart();
  std::string where(const ScenarioEvent& event) const {
    return scenario_.source + ":" + std::to_string(event.line) + ": ";
  }

  const Scenario& scenario_;
  RunOptions options_;
  WorkingDirectory directory_; // before the host, so the plug-in is unloaded first
  World world_;
  StandInHost host_;
  TimelineTracker timeline_;
  ExpectationChecker checker_;
  RunResult result_;
  float* boostLevel_ = nullptr;
  bool* modActive_ = nullptr;
  const Settings* settings_ = nullptr;
  const bool* settingsFileFound_ = nullptr;
  const bool* settingsLoaded_ = nullptr;
  std::vector<std::pair<std::uint32_t, double>> heldKeys_;   // key, next repeat (ms)
  std::vector<std::pair<double, std::uint32_t>> pendingUps_; // tap releases: when, key
};

void Run::setUpWorld() {
  world_.screenWidth = scenario_.screenWidth;
  world_.screenHeight = scenario_.screenHeight;
  world_.throttle = scenario_.throttle;
  world_.playerDead = scenario_.startDead;
  for (const VehicleSetup& setup : scenario_.vehicles) {
    SimVehicle vehicle;
    vehicle.name = setup.name;
    vehicle.kind = setup.kind;
    vehicle.speed = setup.speed;
    vehicle.inAir = setup.inAir;
    vehicle.onAllWheels = setup.onAllWheels;
    vehicle.cruiseSpeed = setup.cruiseSpeed;
    world_.addVehicle(vehicle);
  }
  if (scenario_.startVehicle)
    world_.enterVehicle(world_.findVehicle(*scenario_.startVehicle)->handle);
}

bool Run::bindPlugin() {
  const fs::path plugin = fs::absolute(options_.pluginPath);
  if (!host_.load(plugin.string())) {
    result_.setupError = host_.error();
    return false;
  }
  auto find = [&](const char* name) {
    void* symbol = host_.pluginSymbol(name);
    if (!symbol && result_.setupError.empty())
      result_.setupError =
          plugin.string() + " has no global \"" + name + "\"; is it the Quillon plug-in?";
    return symbol;
  };
  boostLevel_ = static_cast<float*>(find("boostLevel"));
  modActive_ = static_cast<bool*>(find("modActive"));
  settings_ = static_cast<const Settings*>(find("settings"));
  settingsFileFound_ = static_cast<const bool*>(find("settingsFileFound"));
  settingsLoaded_ = static_cast<const bool*>(find("settingsLoaded"));
  return result_.setupError.empty();
}

void Run::sendKey(std::uint32_t code, bool down, double nowMs) {
  host_.sendKey(code, down);
  const auto held = std::find_if(heldKeys_.begin(), heldKeys_.end(),
                                 [&](const auto& entry) { return entry.first == code; });
  if (down && held == heldKeys_.end()) heldKeys_.push_back({code, nowMs + repeatDelayMs});
  if (!down && held != heldKeys_.end()) heldKeys_.erase(held);
}

void Run::deliverKeysDue(double nowMs) {
  for (auto it = pendingUps_.begin(); it != pendingUps_.end();) {
    if (it->first > nowMs + 1e-6) {
      ++it;
      continue;
    }
    sendKey(it->second, false, nowMs);
    it = pendingUps_.erase(it);
  }
  for (auto& [code, nextRepeat] : heldKeys_) {
    if (nextRepeat > nowMs + 1e-6) continue;
    host_.sendKey(code, true); // one message carries all repeats due since the last frame
    while (nextRepeat <= nowMs + 1e-6)
      nextRepeat += repeatEveryMs;
  }
}

std::string Run::applyVehicleChanges(const ScenarioEvent& e) {
  const bool changes = e.speed || e.cruiseSpeed || e.inAir || e.onAllWheels;
  if (!changes) return {};
  SimVehicle* v = e.vehicle ? world_.findVehicle(*e.vehicle) : world_.playerVehicle();
  if (!v) v = world_.vehicle(world_.lastVehicle);
  if (!v) {
    result_.setupError = where(e) + "at " + formatSeconds(e.at) +
                         " s the player has no vehicle to change; name one with vehicle = \"...\"";
    return {};
  }
  std::vector<std::string> parts;
  if (e.speed) {
    v->speed = *e.speed;
    parts.push_back("speed " + formatKmh(*e.speed) + " km/h");
  }
  if (e.cruiseSpeed) {
    v->cruiseSpeed = *e.cruiseSpeed;
    parts.push_back("cruising speed " + formatKmh(*e.cruiseSpeed) + " km/h");
  }
  if (e.inAir) {
    v->inAir = *e.inAir;
    parts.push_back(*e.inAir ? "in the air" : "on the ground");
  }
  if (e.onAllWheels) {
    v->onAllWheels = *e.onAllWheels;
    parts.push_back(*e.onAllWheels ? "on all wheels" : "not on all wheels");
  }
  return v->name + ": " + joined(parts);
}

bool Run::applyIni(const ScenarioEvent& e, std::vector<std::string>& said) {
  if (e.ini) {
    const bool existed = fs::exists("quillon.ini");
    if (!directory_.writeIni(*e.ini)) {
      result_.setupError = where(e) + "cannot write quillon.ini in the run's directory";
      return false;
    }
    said.push_back(existed ? "quillon.ini changed" : "quillon.ini created");
  }
  if (e.removeIni) {
    directory_.removeIni();
    said.push_back("quillon.ini removed");
  }
  return true;
}

void Run::applyInput(const ScenarioEvent& e, double nowMs, std::vector<std::string>& said) {
  for (std::uint32_t code : e.keysDown)
    sendKey(code, true, nowMs);
  for (std::uint32_t code : e.keysUp)
    sendKey(code, false, nowMs);
  for (std::uint32_t code : e.keysTapped) {
    sendKey(code, true, nowMs);
    pendingUps_.push_back({nowMs + tapLengthMs, code});
  }
  if (!e.keysDown.empty()) said.push_back(keyList(e.keysDown) + " down");
  if (!e.keysUp.empty()) said.push_back(keyList(e.keysUp) + " up");
  if (!e.keysTapped.empty()) said.push_back(keyList(e.keysTapped) + " tapped");
  for (std::int32_t control : e.controlsDown)
    world_.setControl(control, true);
  for (std::int32_t control : e.controlsUp)
    world_.setControl(control, false);
  if (!e.controlsDown.empty()) said.push_back(controlList(e.controlsDown) + " down");
  if (!e.controlsUp.empty()) said.push_back(controlList(e.controlsUp) + " up");
}

void Run::applyPlayer(const ScenarioEvent& e, std::vector<std::string>& said) {
  if (e.leave) {
    world_.leaveVehicle();
    said.push_back("gets out");
  }
  for (const auto* name : {&e.enter, &e.switchTo})
    if (*name) {
      const SimVehicle* v = world_.findVehicle(**name);
      world_.enterVehicle(v->handle);
      said.push_back(std::string(name == &e.enter ? "gets into " : "switches to ") + v->name +
                     " (" + vehicleKindName(v->kind) + ")");
    }
  if (e.die) {
    world_.playerDead = true;
    said.push_back("player dies");
  }
  if (e.respawn) {
    world_.playerDead = false;
    world_.leaveVehicle();
    said.push_back("player respawns on foot");
  }
}

void Run::applyDriving(const ScenarioEvent& e, std::vector<std::string>& said) {
  if (e.throttle) {
    world_.throttle = *e.throttle;
    said.push_back(*e.throttle ? "throttle on" : "throttle off");
  }
  if (e.brake) {
    world_.brake = *e.brake;
    said.push_back(*e.brake ? "brakes on" : "brakes off");
  }
  if (e.resolution) {
    world_.screenWidth = e.resolution->first;
    world_.screenHeight = e.resolution->second;
    said.push_back("resolution " + std::to_string(e.resolution->first) + "x" +
                   std::to_string(e.resolution->second));
  }
}

bool Run::apply(const ScenarioEvent& e, double nowMs) {
  std::vector<std::string> said;
  if (!applyIni(e, said)) return false;
  applyInput(e, nowMs, said);
  applyPlayer(e, said);
  if (std::string changed = applyVehicleChanges(e); !changed.empty()) said.push_back(changed);
  if (!result_.setupError.empty()) return false;
  applyDriving(e, said);
  timeline_.addAction(e.at, joined(said));
  return true;
}

FrameSample Run::sample() {
  FrameSample s;
  s.frame = host_.frame() - 1;
  s.tick = host_.tickCount();
  s.time = scenario_.timeOf(s.frame);
  if (const SimVehicle* v = world_.playerVehicle()) s.speed = v->speed;
  s.boostLevel = *boostLevel_;
  s.modActive = *modActive_;
  s.boostSteps = static_cast<int>(world_.frame.speedsSet.size());
  for (const DrawnRect& rect : world_.frame.rects)
    if (rect.green == 255) s.gaugeFill = rect.width * static_cast<float>(world_.screenWidth);
  for (const DrawnText& text : world_.frame.texts)
    if (text.style.font == 4 && text.style.centre && !text.text.empty()) s.statusText = text.text;
  return s;
}

std::string Run::describeStart() {
  char text[200];
  const SimVehicle* v = world_.playerVehicle();
  std::snprintf(text, sizeof text, "start: %s%s%s%s, %s, %dx%d, %.4g ms a frame, tick count %u",
                world_.playerDead ? "player dead, " : "", v ? "in " : "on foot",
                v ? (v->name + " (" + vehicleKindName(v->kind) + ") at ").c_str() : "",
                v ? (formatKmh(v->speed) + " km/h").c_str() : "",
                scenario_.ini ? "quillon.ini present" : "no quillon.ini", world_.screenWidth,
                world_.screenHeight, scenario_.frameMs, scenario_.startTick);
  return text;
}

RunResult Run::execute() {
  if (!directory_.error().empty()) {
    result_.setupError = directory_.error();
    return std::move(result_);
  }
  if (scenario_.ini && !directory_.writeIni(*scenario_.ini)) {
    result_.setupError = "cannot write quillon.ini in the run's directory";
    return std::move(result_);
  }
  setUpWorld();
  if (!bindPlugin()) return std::move(result_);

  host_.natives().logging = options_.recordCalls || expectsCalls(scenario_);
  timeline_.add(0.0, describeStart());
  const std::uint64_t frames = scenario_.frameCount();
  std::size_t nextEvent = 0;
  RunSummary& summary = result_.summary;
  summary.expectations = static_cast<int>(scenario_.expectations.size());
  for (std::uint64_t frame = 0; frame < frames; ++frame) {
    const double nowMs = frame * scenario_.frameMs;
    deliverKeysDue(nowMs);
    for (; nextEvent < scenario_.events.size() &&
           scenario_.frameAt(scenario_.events[nextEvent].at) <= frame;
         ++nextEvent)
      if (!apply(scenario_.events[nextEvent], nowMs)) return std::move(result_);

    if (!host_.runFrame()) {
      result_.pluginError = "at " + formatSeconds(scenario_.timeOf(frame)) + " s (frame " +
                            std::to_string(frame) + ") the plug-in stopped: " + host_.error();
      break;
    }
    const FrameSample s = sample();
    const PluginView plugin{*settingsFileFound_, *settingsLoaded_, settings_};
    const std::vector<CallRecord>& calls = host_.natives().log;
    if (options_.observer) options_.observer->onFrame(s, world_, calls);
    checker_.onFrame(s, world_, calls);
    timeline_.onFrame(s, world_, plugin);
    host_.natives().log.clear();

    ++summary.frames;
    summary.boostSteps += s.boostSteps;
    if (s.speed) summary.topSpeed = std::max(summary.topSpeed, *s.speed);
    summary.lowestReserve = std::min(summary.lowestReserve, s.boostLevel);
    result_.samples.push_back(s);
  }
  result_.timeline = timeline_.finish(summary);
  result_.failures = checker_.finish(summary.frames);
  return std::move(result_);
}

} // namespace

int RunResult::exitCode() const {
  if (!setupError.empty()) return 2;
  return pluginError.empty() && failures.empty() ? 0 : 1;
}

RunResult runScenario(const Scenario& scenario, const RunOptions& options) {
  RunOptions resolved = options;
  resolved.pluginPath = fs::absolute(options.pluginPath).string(); // before the directory changes
  return Run(scenario, resolved).execute();
}
