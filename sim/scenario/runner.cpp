// sim/scenario/runner.cpp - the frame loop: due scenario events, one host frame, then the frame's
// record, the timeline and the expectations.
#include "sim/scenario/runner.h"

#include <algorithm>
#include <filesystem>

#include "host/keys.h"
#include "settings/settings.h"
#include "sim/core/driven_host.h"
#include "sim/core/temp_dir.h"
#include "sim/core/user_path.h"
#include "sim/scenario/events.h"
#include "sim/scenario/format.h"
#include "sim/scenario/json.h"
#include "sim/scenario/tracking.h"

namespace fs = std::filesystem;

namespace {

// True when any expectation names natives through called, notCalled or native; such a scenario
// needs every frame's calls logged.
bool expectsCalls(const Scenario& scenario) {
  return std::any_of(scenario.expectations.begin(), scenario.expectations.end(),
                     [](const Expectation& e) {
                       return !e.called.empty() || !e.notCalled.empty() || !e.native.empty();
                     });
}

// The plug-in's path made absolute before the run's directory becomes the working directory.
RunOptions withAbsolutePlugin(RunOptions options) {
  // This runs while options_ is being initialised, before directory_ enters the temporary
  // directory, so a relative path still resolves against the caller's working directory.
  options.pluginPath = utf8Text(fs::absolute(utf8Path(options.pluginPath)));
  return options;
}

// The options' settings explainer, pointed at the run's own quillon.ini.
TimelineTracker::Explain explainer(const RunOptions& options, const TempDir& directory) {
  // With no explainer in the options, the tracker gets an empty function.
  if (!options.explainSettings) return {};
  // The lambda captures both arguments by reference, so they must outlive the tracker; Impl passes
  // its own options_ and directory_ members.
  return [&options, &directory](const Settings& settings) {
    return options.explainSettings(utf8Text(directory.path() / "quillon.ini"), settings);
  };
}

} // namespace

class ScenarioRun::Impl {
public:
  // Members initialise in declaration order: options_ is made absolute before directory_ enters
  // the temporary directory, host_ exists before world_ binds to its world, and timeline_ reports
  // each entry through emit.
  Impl(const Scenario& scenario, const RunOptions& options)
      : scenario_(scenario), options_(withAbsolutePlugin(options)),
        host_(makeDrivenHost({.frameMs = scenario.frameMs, .startTick = scenario.startTick})),
        world_(host_->world()), events_(scenario, *host_, directory_),
        timeline_(scenario, [this](const TimelineEntry& entry) { emit(entry); },
                  explainer(options_, directory_)),
        checker_(scenario), frames_(scenario.frameCount()) {}

  bool start();
  bool reload(const std::string& pluginPath, std::string& error) {
    // state_ is cleared first, so a failed reload leaves none of the old plug-in's globals in use.
    state_ = {};
    if (!host_->reload(fs::absolute(pluginPath).string())) {
      error = host_->error();
      return false;
    }
    const PluginState state = host_->pluginState();
    // A build that lacks the expected global is refused, and the name of the missing global goes
    // into the error.
    if (!state.found()) {
      error = pluginPath + " has no global \"" + state.missing + "\"; is it the Quillon plug-in?";
      return false;
    }
    state_ = state;
    return true;
  }
  bool step();
  // The plug-in counts a release of its key for 100 ms: a frame that long hides a tap from it.
  // since: the clock the key messages sent before this frame carry, the last frame's.
  void noteMissedRelease(std::uint32_t since) {
    // Before the plug-in has read settings, F5 is assumed as the activation key.
    const std::uint32_t key = sample_.settings ? sample_.settings->activationKey : keyF5;
    const std::vector<std::uint32_t> released = events_.takeReleased();
    // Nothing is noted while the mod is active, when the key was not among those released, or when
    // the gap is under 100 ms. For example, since 3600000 and tick 3600150 give a 150 ms gap, so a
    // missed line with ms 150 is added.
    if (sample_.modActive || std::find(released.begin(), released.end(), key) == released.end() ||
        sample_.tick - since < 100)
      return;
    timeline_.add({sample_.time, sample_.frame, "missed",
                   "key " + keyName(key) + " released, but the plug-in's next look came " +
                       std::to_string(sample_.tick - since) +
                       " ms later, past the 100 ms it counts a release for: the tap is missed "
                       "(frames this long hide taps)",
                   false,
                   {{"key", std::to_string(key)}, {"ms", std::to_string(sample_.tick - since)}}});
  }
  // What the player holds that boosts, by the settings the plug-in has as the frame begins: the
  // keys, the pad's 191.
  BoostInput boostHeld() const {
    // Before the plug-in has read settings, the default Settings value of useWKey decides whether
    // W is needed.
    const bool useW = sample_.settings ? sample_.settings->useWKey : Settings{}.useWKey;
    const auto& pad = world_.controlsHeld;
    // The keyboard boost needs Shift, plus W when useW is set; the pad boost needs control 191
    // among the held controls.
    return {events_.isHeld(keyShift) && (!useW || events_.isHeld(keyW)),
            std::find(pad.begin(), pad.end(), 191) != pad.end()};
  }
  bool act(const ScenarioEvent& event) {
    // Events are refused before start and after a stop; a failing event stops the run.
    if (!started_ || stopped_) return false;
    // The event acts at the start time of the next frame, whatever its own time says.
    return stopUnless(apply(event, frame_ * scenario_.frameMs, scenario_.timeOf(frame_)));
  }
  RunResult finish();

  World& world() { return world_; }
  const PluginFrame& lastSample() const { return sample_; }
  std::uint64_t frame() const { return frame_; }
  double time() const { return scenario_.timeOf(frame_); }
  bool over() const { return !started_ || stopped_ || frame_ >= frames_; }

private:
  void setUpWorld();
  bool bindPlugin();
  bool stopUnless(bool ok) {
    // Once stopped_ is set it stays set, because a later success does not clear it.
    stopped_ = stopped_ || !ok;
    return ok;
  }
  // Every action of an event; at is its time in the timeline.
  bool apply(const ScenarioEvent& event, double nowMs, double at);
  void count(const PluginFrame& sample);
  void emit(const TimelineEntry& entry);
  TimelineEntry startEntry();

  const Scenario& scenario_;
  RunOptions options_;
  TempDir directory_{TempDir::Enter, "quillon-sim"}; // before the host: the plug-in goes first
  std::unique_ptr<DrivenHost> host_;
  World& world_;
  EventPlayer events_;
  TimelineTracker timeline_;
  ExpectationChecker checker_;
  RunResult result_;
  std::uint64_t frames_; // the scenario's length
  std::uint64_t frame_ = 0;
  std::size_t nextEvent_ = 0;
  bool started_ = false, stopped_ = false, finished_ = false;
  bool logAlways_ = false; // every frame's calls are logged, not only those the timeline needs
  PluginFrame sample_;
  PluginState state_; // the loaded plug-in's globals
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
  const fs::path plugin = fs::absolute(utf8Path(options_.pluginPath));
  // A load failure keeps the host's own error as the setup error.
  if (!host_->load(utf8Text(plugin))) {
    result_.setupError = host_->error();
    return false;
  }
  const PluginState state = host_->pluginState();
  if (!state.found()) {
    result_.setupError =
        utf8Text(plugin) + " has no global \"" + state.missing + "\"; is it the Quillon plug-in?";
    return false;
  }
  state_ = state;
  return true;
}

bool ScenarioRun::Impl::apply(const ScenarioEvent& e, double nowMs, double at) {
  std::string said;
  // A failing event leaves its message in setupError and adds no timeline line.
  if (!events_.apply(e, nowMs, said, result_.setupError)) return false;
  timeline_.addAction(at, frame_, std::move(said), e.line);
  return true;
}

// Before sample_ moves on: a switch is the switch's value differing from the frame before (the
// first frame has none).
void ScenarioRun::Impl::count(const PluginFrame& sample) {
  RunSummary& summary = result_.summary;
  // Must run while sample_ still holds the previous frame: a switch is counted only from the
  // second frame on. For example, false before and true now adds one to switchedOn.
  if (summary.frames > 0 && sample.modActive != sample_.modActive)
    ++(sample.modActive ? summary.switchedOn : summary.switchedOff);
  ++summary.frames;
  summary.boostSteps += sample.boostSteps;
  // topSpeed only counts frames that have a speed; lowestReserve starts at 100 and keeps the
  // minimum boostLevel.
  if (sample.speed) summary.topSpeed = std::max(summary.topSpeed, *sample.speed);
  summary.lowestReserve = std::min(summary.lowestReserve, sample.boostLevel);
}

TimelineEntry ScenarioRun::Impl::startEntry() {
  const SimVehicle* v = world_.playerVehicle();
  // The ini counts as present when either the inline text or a file copy is given.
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
  // The fields mirror the text as JSON values, with vehicle and speed set to null when the player
  // is on foot.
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
  if (options_.observer) options_.observer->onEntry(entry);
  // Every entry reaches the observer, but the result keeps it only with keepHistory.
  if (options_.keepHistory) result_.timeline.push_back(entry);
}

bool ScenarioRun::Impl::start() {
  // A second call returns false and changes nothing.
  if (started_) return false;
  started_ = true;
  // The temporary directory's error is checked before the ini is written; either error stops the
  // run before the world or the plug-in is touched.
  if (!directory_.error().empty())
    result_.setupError = directory_.error();
  else if ((scenario_.ini || scenario_.iniFile) &&
           !writeRunIni(directory_, scenario_.ini, scenario_.iniFile))
    result_.setupError = scenario_.source + ": " + runIniError(scenario_.iniFile);
  if (!result_.setupError.empty()) return stopUnless(false);
  setUpWorld();
  if (!bindPlugin()) return stopUnless(false);
  logAlways_ = options_.recordCalls || expectsCalls(scenario_);
  result_.summary.expectations = static_cast<int>(scenario_.expectations.size());
  // The start line goes through the tracker, which decides when it is emitted, rather than
  // straight to emit.
  timeline_.add(startEntry());
  return true;
}

bool ScenarioRun::Impl::step() {
  if (over()) return false;
  // The frame's start in milliseconds, for example frame 3 at 16.667 ms a frame gives 50 ms.
  const double nowMs = frame_ * scenario_.frameMs;
  events_.deliverKeysDue(nowMs);
  // Applies every event whose first frame is due, in list order; nextEvent_ persists, so each
  // event acts once. An event at 0.05 s with 60 frames a second gives ceil(3 - 1e-9) = 3, so it
  // acts at frame 3.
  for (; nextEvent_ < scenario_.events.size() &&
         scenario_.frameAt(scenario_.events[nextEvent_].at) <= frame_;
       ++nextEvent_) {
    const ScenarioEvent& event = scenario_.events[nextEvent_];
    // The timeline gets the event's own time, not the frame's.
    if (!stopUnless(apply(event, nowMs, event.at))) return false;
  }
  std::optional<float> speedAtStart;
  // Read before the frame runs, so the record holds the speed from both before and after.
  if (const SimVehicle* v = world_.playerVehicle()) speedAtStart = v->speed;
  // The timeline explains a held boost from the frame's calls: they are logged for it too.
  const BoostInput held = boostHeld();
  // Logging is decided frame by frame: always when calls are expected or recorded, otherwise only
  // when the timeline wants this frame's calls.
  host_->natives().logging = logAlways_ || timeline_.wantsCalls(held);
  // A failed frame records when and where the plug-in stopped, and the run ends.
  if (!host_->runFrame()) {
    result_.pluginError = "at " + formatSeconds(scenario_.timeOf(frame_)) + " s (frame " +
                          std::to_string(frame_) + ") the plug-in stopped: " + host_->error();
    return stopUnless(false);
  }
  PluginFrame sample = readPluginFrame(*host_, state_);
  sample.time = scenario_.timeOf(sample.frame);
  sample.speedAtStart = speedAtStart;
  // Worked out before sample_ is replaced: the previous frame's tick, or startTick before the
  // first frame.
  const std::uint32_t messageTick = result_.summary.frames ? sample_.tick : scenario_.startTick;
  count(sample);
  sample_ = std::move(sample);
  const std::vector<CallRecord>& calls = host_->natives().log;
  // The calls reference is valid only until the log is cleared below, so every reader runs before
  // that; the clear makes the next frame start with an empty log.
  if (options_.observer) options_.observer->onFrame(sample_, world_, calls);
  checker_.onFrame(sample_, world_, calls);
  noteMissedRelease(messageTick);
  timeline_.onFrame(sample_, world_, calls, held);
  host_->natives().log.clear();
  if (options_.keepHistory) result_.samples.push_back(sample_);
  ++frame_;
  return true;
}

RunResult ScenarioRun::Impl::finish() {
  // A second call returns an empty result.
  if (finished_) return {};
  // Setting stopped_ makes over() true from now on.
  finished_ = stopped_ = true;
  // After a setup error the timeline and the expectations are not closed, so failures, held and
  // reached stay empty.
  if (result_.setupError.empty()) {
    timeline_.finish();
    result_.failures = checker_.finish(result_.summary.frames);
    result_.held = checker_.held();
    result_.reached = checker_.reached();
  }
  // The result is moved out, which is why finish gives it only once.
  return std::move(result_);
}

int RunResult::exitCode() const {
  // For example, a plug-in error with no failed expectations still gives 1.
  if (!setupError.empty()) return 2;
  return pluginError.empty() && failures.empty() ? 0 : 1;
}

ScenarioRun::ScenarioRun(const Scenario& scenario, const RunOptions& options)
    : impl_(std::make_unique<Impl>(scenario, options)) {}
ScenarioRun::~ScenarioRun() = default;
bool ScenarioRun::start() { return impl_->start(); }
bool ScenarioRun::step() { return impl_->step(); }
bool ScenarioRun::act(const ScenarioEvent& event) { return impl_->act(event); }
bool ScenarioRun::reload(const std::string& pluginPath, std::string& error) {
  return impl_->reload(pluginPath, error);
}
World& ScenarioRun::world() { return impl_->world(); }
const PluginFrame& ScenarioRun::lastSample() const { return impl_->lastSample(); }
std::uint64_t ScenarioRun::frame() const { return impl_->frame(); }
double ScenarioRun::time() const { return impl_->time(); }
bool ScenarioRun::over() const { return impl_->over(); }
RunResult ScenarioRun::finish() { return impl_->finish(); }

RunResult runScenario(const Scenario& scenario, const RunOptions& options) {
  ScenarioRun run(scenario, options);
  // When start fails, finish still runs and returns the setup error.
  if (run.start())
    while (run.step()) {
    }
  return run.finish();
}
