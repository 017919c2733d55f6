// sim/scenario/runner.cpp - the frame loop: scenario events into the world and the keyboard,
// one host frame, then samples, timeline and expectations.
#include "sim/scenario/runner.h"

#include <algorithm>
#include <filesystem>

#include "sim/core/driven_host.h"
#include "sim/core/temp_dir.h"
#include "sim/scenario/format.h"
#include "sim/scenario/json.h"
#include "sim/scenario/tracking.h"

namespace fs = std::filesystem;

namespace {

// Key auto-repeat, as Windows does it by default: a first repeat after half a second, then
// about thirty a second. The plug-in forgets a key 5 s after its last message, so a held key
// has to keep talking.
constexpr double repeatDelayMs = 500.0;
constexpr double repeatEveryMs = 33.0;
constexpr double tapLengthMs = 50.0; // a tap's release follows its press this much later

bool expectsCalls(const Scenario& scenario) {
  return std::any_of(scenario.expectations.begin(), scenario.expectations.end(),
                     [](const Expectation& e) {
                       return !e.called.empty() || !e.notCalled.empty() || !e.native.empty();
                     });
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

// The plug-in's path made absolute before the run's directory becomes the working directory.
RunOptions withAbsolutePlugin(RunOptions options) {
  options.pluginPath = fs::absolute(options.pluginPath).string();
  return options;
}

} // namespace

class ScenarioRun::Impl {
public:
  Impl(const Scenario& scenario, const RunOptions& options)
      : scenario_(scenario), options_(withAbsolutePlugin(options)),
        host_(makeDrivenHost({.frameMs = scenario.frameMs, .startTick = scenario.startTick})),
        world_(host_->world()),
        timeline_(scenario, [this](const TimelineEntry& entry) { emit(entry); }),
        checker_(scenario), frames_(scenario.frameCount()) {}

  bool start();
  bool step();
  bool act(const ScenarioEvent& event) {
    if (!started_ || stopped_) return false;
    return stopUnless(apply(event, frame_ * scenario_.frameMs, scenario_.timeOf(frame_)));
  }
  RunResult finish();

  World& world() { return world_; }
  const FrameSample& lastSample() const { return sample_; }
  std::uint64_t frame() const { return frame_; }
  double time() const { return scenario_.timeOf(frame_); }
  PluginView plugin() const {
    if (!state_.boostLevel) return {};
    return {*state_.boostLevel, *state_.modActive, *state_.settingsFileFound,
            *state_.settingsLoaded, state_.settings};
  }
  bool over() const { return !started_ || stopped_ || frame_ >= frames_; }

private:
  void setUpWorld();
  bool bindPlugin();
  bool stopUnless(bool ok) {
    stopped_ = stopped_ || !ok;
    return ok;
  }
  // Every action of an event, in the documented order; at is its time in the timeline.
  bool apply(const ScenarioEvent& event, double nowMs, double at);
  bool applyIni(const ScenarioEvent& e, std::vector<std::string>& said);
  bool writeIni(const std::optional<std::string>& text, const std::optional<std::string>& file) {
    return file ? directory_.copyIni(*file) : directory_.writeIni(*text);
  }
  static std::string iniError(const std::optional<std::string>& file) {
    return file ? "cannot copy " + *file + " to quillon.ini in the run's directory"
                : "cannot write quillon.ini in the run's directory";
  }
  void applyInput(const ScenarioEvent& e, double nowMs, std::vector<std::string>& said);
  void applyPlayer(const ScenarioEvent& e, std::vector<std::string>& said);
  void applyDriving(const ScenarioEvent& e, std::vector<std::string>& said);
  std::string applyVehicleChanges(const ScenarioEvent& event);
  void sendKey(std::uint32_t code, bool down, double nowMs);
  void deliverKeysDue(double nowMs);
  FrameSample sample();
  void emit(const TimelineEntry& entry);
  TimelineEntry startEntry();
  std::string where(const ScenarioEvent& event) const {
    return scenario_.source + ":" + std::to_string(event.line) + ": ";
  }

  const Scenario& scenario_;
  RunOptions options_;
  TempDir directory_{TempDir::Enter, "quillon-sim"}; // before the host: the plug-in goes first
  std::unique_ptr<DrivenHost> host_;
  World& world_;
  TimelineTracker timeline_;
  ExpectationChecker checker_;
  RunResult result_;
  std::uint64_t frames_; // the scenario's length
  std::uint64_t frame_ = 0;
  std::size_t nextEvent_ = 0;
  bool started_ = false, stopped_ = false, finished_ = false;
  FrameSample sample_;
  PluginState state_;                                        // the loaded plug-in's globals
  std::vector<std::pair<std::uint32_t, double>> heldKeys_;   // key, next repeat (ms)
  std::vector<std::pair<double, std::uint32_t>> pendingUps_; // tap releases: when, key
};

void ScenarioRun::Impl::setUpWorld() {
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

bool ScenarioRun::Impl::bindPlugin() {
  const fs::path plugin = fs::absolute(options_.pluginPath);
  if (!host_->load(plugin.string())) {
    result_.setupError = host_->error();
    return false;
  }
  const PluginState state = host_->pluginState();
  if (!state.found()) {
    result_.setupError =
        plugin.string() + " has no global \"" + state.missing + "\"; is it the Quillon plug-in?";
    return false;
  }
  state_ = state;
  return true;
}

void ScenarioRun::Impl::sendKey(std::uint32_t code, bool down, double nowMs) {
  host_->sendKey(code, down);
  const auto held = std::find_if(heldKeys_.begin(), heldKeys_.end(),
                                 [&](const auto& entry) { return entry.first == code; });
  if (down && held == heldKeys_.end()) heldKeys_.push_back({code, nowMs + repeatDelayMs});
  if (!down && held != heldKeys_.end()) heldKeys_.erase(held);
}

void ScenarioRun::Impl::deliverKeysDue(double nowMs) {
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
    host_->sendKey(code, true); // one message carries all repeats due since the last frame
    while (nextRepeat <= nowMs + 1e-6)
      nextRepeat += repeatEveryMs;
  }
}

std::string ScenarioRun::Impl::applyVehicleChanges(const ScenarioEvent& e) {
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

bool ScenarioRun::Impl::applyIni(const ScenarioEvent& e, std::vector<std::string>& said) {
  if (e.ini || e.iniFile) {
    const bool existed = fs::exists("quillon.ini");
    if (!writeIni(e.ini, e.iniFile)) {
      result_.setupError = where(e) + iniError(e.iniFile);
      return false;
    }
    // The file's name alone: its full path differs from machine to machine and build to build.
    said.push_back(
        std::string(existed ? "quillon.ini changed" : "quillon.ini created") +
        (e.iniFile ? " (a copy of " + fs::path(*e.iniFile).filename().string() + ")" : ""));
  }
  if (e.removeIni) {
    directory_.removeIni();
    said.push_back("quillon.ini removed");
  }
  return true;
}

void ScenarioRun::Impl::applyInput(const ScenarioEvent& e, double nowMs,
                                   std::vector<std::string>& said) {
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

void ScenarioRun::Impl::applyPlayer(const ScenarioEvent& e, std::vector<std::string>& said) {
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

void ScenarioRun::Impl::applyDriving(const ScenarioEvent& e, std::vector<std::string>& said) {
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

bool ScenarioRun::Impl::apply(const ScenarioEvent& e, double nowMs, double at) {
  std::vector<std::string> said;
  if (!applyIni(e, said)) return false;
  applyInput(e, nowMs, said);
  applyPlayer(e, said);
  if (std::string changed = applyVehicleChanges(e); !changed.empty()) said.push_back(changed);
  if (!result_.setupError.empty()) return false;
  applyDriving(e, said);
  timeline_.addAction(at, frame_, joined(said), e.line);
  return true;
}

FrameSample ScenarioRun::Impl::sample() {
  FrameSample s;
  s.frame = host_->frame() - 1;
  s.tick = host_->tickCount();
  s.time = scenario_.timeOf(s.frame);
  if (const SimVehicle* v = world_.playerVehicle()) s.speed = v->speed;
  s.boostLevel = *state_.boostLevel;
  s.modActive = *state_.modActive;
  s.boostSteps = static_cast<int>(world_.frame.speedsSet.size());
  s.settingsFileFound = *state_.settingsFileFound;
  s.settingsLoaded = *state_.settingsLoaded;
  for (const DrawnRect& rect : world_.frame.rects)
    if (rect.green == 255) s.gaugeFill = rect.width * static_cast<float>(world_.screenWidth);
  for (const DrawnText& text : world_.frame.texts)
    if (text.style.font == 4 && text.style.centre && !text.text.empty()) s.statusText = text.text;
  return s;
}

TimelineEntry ScenarioRun::Impl::startEntry() {
  const SimVehicle* v = world_.playerVehicle();
  const bool ini = scenario_.ini || scenario_.iniFile;
  std::string text = "start: ";
  if (world_.playerDead) text += "player dead, ";
  text += v ? "in " + v->name + " (" + vehicleKindName(v->kind) + ") at " + formatKmh(v->speed) +
                  " km/h"
            : "on foot";
  text += std::string(", ") + (ini ? "quillon.ini present" : "no quillon.ini") + ", " +
          std::to_string(world_.screenWidth) + "x" + std::to_string(world_.screenHeight) + ", " +
          generalText(scenario_.frameMs, 4) + " ms a frame, tick count " +
          std::to_string(scenario_.startTick);
  TimelineEntry entry{0.0, 0, "start", std::move(text), false, {}};
  entry.fields = {{"vehicle", v ? jsonString(v->name) : "null"},
                  {"speed", v ? jsonFloat(v->speed) : "null"},
                  {"dead", jsonBool(world_.playerDead)},
                  {"iniPresent", jsonBool(ini)},
                  {"width", std::to_string(world_.screenWidth)},
                  {"height", std::to_string(world_.screenHeight)},
                  {"frameMs", jsonNumber(scenario_.frameMs)},
                  {"startTick", std::to_string(scenario_.startTick)}};
  return entry;
}

void ScenarioRun::Impl::emit(const TimelineEntry& entry) {
  if (entry.kind == "switch")
    (entry.text.starts_with("switched ON") ? result_.summary.switchedOn
                                           : result_.summary.switchedOff)++;
  if (options_.observer) options_.observer->onEntry(entry);
  if (options_.keepHistory) result_.timeline.push_back(entry);
}

bool ScenarioRun::Impl::start() {
  if (started_) return false;
  started_ = true;
  if (!directory_.error().empty())
    result_.setupError = directory_.error();
  else if ((scenario_.ini || scenario_.iniFile) && !writeIni(scenario_.ini, scenario_.iniFile))
    result_.setupError = scenario_.source + ": " + iniError(scenario_.iniFile);
  if (!result_.setupError.empty()) return stopUnless(false);
  setUpWorld();
  if (!bindPlugin()) return stopUnless(false);
  host_->natives().logging = options_.recordCalls || expectsCalls(scenario_);
  result_.summary.expectations = static_cast<int>(scenario_.expectations.size());
  timeline_.add(startEntry());
  return true;
}

bool ScenarioRun::Impl::step() {
  if (over()) return false;
  const double nowMs = frame_ * scenario_.frameMs;
  deliverKeysDue(nowMs);
  for (; nextEvent_ < scenario_.events.size() &&
         scenario_.frameAt(scenario_.events[nextEvent_].at) <= frame_;
       ++nextEvent_) {
    const ScenarioEvent& event = scenario_.events[nextEvent_];
    if (!stopUnless(apply(event, nowMs, event.at))) return false;
  }
  std::optional<float> speedAtStart;
  if (const SimVehicle* v = world_.playerVehicle()) speedAtStart = v->speed;
  if (!host_->runFrame()) {
    result_.pluginError = "at " + formatSeconds(scenario_.timeOf(frame_)) + " s (frame " +
                          std::to_string(frame_) + ") the plug-in stopped: " + host_->error();
    return stopUnless(false);
  }
  sample_ = sample();
  sample_.speedAtStart = speedAtStart;
  const std::vector<CallRecord>& calls = host_->natives().log;
  if (options_.observer) options_.observer->onFrame(sample_, world_, calls);
  checker_.onFrame(sample_, world_, calls);
  timeline_.onFrame(sample_, world_, plugin());
  host_->natives().log.clear();

  RunSummary& summary = result_.summary;
  ++summary.frames;
  summary.boostSteps += sample_.boostSteps;
  if (sample_.speed) summary.topSpeed = std::max(summary.topSpeed, *sample_.speed);
  summary.lowestReserve = std::min(summary.lowestReserve, sample_.boostLevel);
  if (options_.keepHistory) result_.samples.push_back(sample_);
  ++frame_;
  return true;
}

RunResult ScenarioRun::Impl::finish() {
  if (finished_) return {};
  finished_ = stopped_ = true;
  if (result_.setupError.empty()) {
    timeline_.finish();
    result_.failures = checker_.finish(result_.summary.frames);
    result_.held = checker_.held();
  }
  return std::move(result_);
}

int RunResult::exitCode() const {
  if (!setupError.empty()) return 2;
  return pluginError.empty() && failures.empty() ? 0 : 1;
}

ScenarioRun::ScenarioRun(const Scenario& scenario, const RunOptions& options)
    : impl_(std::make_unique<Impl>(scenario, options)) {}
ScenarioRun::~ScenarioRun() = default;
bool ScenarioRun::start() { return impl_->start(); }
bool ScenarioRun::step() { return impl_->step(); }
bool ScenarioRun::act(const ScenarioEvent& event) { return impl_->act(event); }
World& ScenarioRun::world() { return impl_->world(); }
const FrameSample& ScenarioRun::lastSample() const { return impl_->lastSample(); }
std::uint64_t ScenarioRun::frame() const { return impl_->frame(); }
double ScenarioRun::time() const { return impl_->time(); }
PluginView ScenarioRun::plugin() const { return impl_->plugin(); }
bool ScenarioRun::over() const { return impl_->over(); }
RunResult ScenarioRun::finish() { return impl_->finish(); }

RunResult runScenario(const Scenario& scenario, const RunOptions& options) {
  ScenarioRun run(scenario, options);
  if (run.start())
    while (run.step()) {
    }
  return run.finish();
}
