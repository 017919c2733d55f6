// sim/play/play.cpp - the live drive: SDL input into scenario events acted at the current
// frame, one plug-in pass a frame paced in real time, the window, and the recording at the end.
#include "sim/play/play.h"

#include "sim/scenario/ini_check.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "sim/core/output_file.h"
#include "sim/scenario/run_writers.h"
#include "sim/scenario_file/run_setup.h"
#include "sim/play/input.h"
#include "sim/play/recording.h"
#include "sim/play/view.h"
#include "sim/scenario/format.h"
#include "sim/scenario_file/scenario_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int maxCatchUpFrames = 8; // a slow moment costs real time rather than a rush of frames
constexpr double maxWaitMs = 50.0;  // how long a signal may go unnoticed

volatile std::sig_atomic_t stopRequested = 0;
extern "C" void onStopSignal(int) { stopRequested = 1; }

// Ctrl+C and SIGTERM end the drive like Esc, so the recording is still written.
class StopSignals {
public:
  StopSignals() {
    stopRequested = 0;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }

private:
  struct sigaction oldInt_ {
  }, oldTerm_{};
};

bool hasEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// SDL with a video driver that shows windows to someone; empty, or why not. Without a display
// SDL would settle for its offscreen driver, unless SDL_VIDEODRIVER asks for it. There is no
// SDL_Quit: it would unload libGL, libX11 and libdbus while memory they hold is still theirs, and
// leak checkers would report it; the window goes with the drive, and the process ends.
std::string startSdl() {
  if (!hasEnv("SDL_VIDEODRIVER") && !hasEnv("DISPLAY") && !hasEnv("WAYLAND_DISPLAY"))
    return "DISPLAY and WAYLAND_DISPLAY are not set";
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // ours write the recording first
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return SDL_GetError();
  const std::string driver = SDL_GetCurrentVideoDriver();
  if (!hasEnv("SDL_VIDEODRIVER") && (driver == "offscreen" || driver == "dummy")) {
    std::string error = "cannot open";
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
      if (hasEnv(name)) error += std::string(" ") + name + "=" + std::getenv(name);
    return error;
  }
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER); // a machine without pads still plays
  return {};
}

// The starting world only, running for as long as a scenario may.
Scenario liveScenario(const Scenario& start) {
  Scenario live = start;
  live.events.clear();
  live.expectations.clear();
  live.duration = 86400.0;
  return live;
}

std::string settingsState(const PluginFrame& plugin) {
  if (plugin.settingsFileFound) return plugin.settingsLoaded ? "quillon.ini read" : "quillon.ini";
  return plugin.settingsLoaded ? "quillon.ini gone (read before)" : "no quillon.ini";
}

class LiveDrive {
public:
  LiveDrive(const Scenario& start, const PlayOptions& options, std::ostream& out, std::ostream& err)
      : start_(start), live_(liveScenario(start)), options_(options), out_(out), err_(err),
        traceWriter_(trace_.stream()), run_(live_, {.pluginPath = options.plugin.fileText(),
                                           .observer = &observers_,
                                           .recordCalls = !options.trace.empty(),
                                           .explainSettings = iniWarningTexts}),
        input_(InputMapper::forWorld(start)) {}

  int play();

private:
  bool openOutputs();
  void handle(const SDL_Event& event);
  void padChanged(const SDL_ControllerDeviceEvent& device);
  void act(ScenarioEvent event, bool recorded);
  bool runDueFrames();
  void show();
  double driveMs() const;
  void pause(bool on);
  int finish();

  const Scenario& start_;
  Scenario live_;
  PlayOptions options_;
  std::ostream& out_;
  std::ostream& err_;
  OutputFile trace_;
  TraceWriter traceWriter_;
  ObserverList observers_;
  ScenarioRun run_;
  InputMapper input_;
  std::unique_ptr<PlayWindow> window_;
  SDL_GameController* pad_ = nullptr;
  std::vector<ScenarioEvent> recorded_;
  bool quit_ = false, paused_ = false, stopped_ = false;
  std::uint64_t origin_ = 0, pausedAt_ = 0;
  double pausedMs_ = 0.0; // real time that is not drive time: pauses and slow moments
};

bool LiveDrive::openOutputs() {
  if (!options_.trace.empty()) {
    std::string error;
    if (!trace_.open(options_.trace, error)) {
      err_ << "quillon-sim: " << error << "\n";
      return false;
    }
    observers_.add(&traceWriter_);
  }
  return true;
}

double LiveDrive::driveMs() const {
  const std::uint64_t now = paused_ ? pausedAt_ : SDL_GetPerformanceCounter();
  return (now - origin_) * 1000.0 / SDL_GetPerformanceFrequency() - pausedMs_;
}

void LiveDrive::pause(bool on) {
  if (on == paused_) return;
  if (on)
    pausedAt_ = SDL_GetPerformanceCounter();
  else
    pausedMs_ += (SDL_GetPerformanceCounter() - pausedAt_) * 1000.0 / SDL_GetPerformanceFrequency();
  paused_ = on;
}

// An event acts before the next frame and is recorded at that frame's time.
void LiveDrive::act(ScenarioEvent event, bool recorded) {
  event.at = run_.time();
  if (!run_.act(event)) {
    stopped_ = true;
    return;
  }
  if (recorded) recorded_.push_back(std::move(event));
}

// The first pad plugged in is the player's; when it goes, so do the buttons held on it.
void LiveDrive::padChanged(const SDL_ControllerDeviceEvent& device) {
  if (device.type == SDL_CONTROLLERDEVICEADDED && !pad_)
    pad_ = SDL_GameControllerOpen(device.which);
  if (device.type != SDL_CONTROLLERDEVICEREMOVED || !pad_ ||
      device.which != SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_)))
    return;
  SDL_GameControllerClose(pad_);
  pad_ = nullptr;
  ScenarioEvent release;
  for (int button : {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_A})
    if (run_.world().isControlHeld(padControlOf(button)))
      release.controlsUp.push_back(padControlOf(button));
  if (!release.controlsUp.empty()) act(std::move(release), true);
}

void LiveDrive::handle(const SDL_Event& event) {
  if (event.type == SDL_CONTROLLERDEVICEADDED || event.type == SDL_CONTROLLERDEVICEREMOVED)
    padChanged(event.cdevice);
  LiveInput input = input_.translate(event, run_.world());
  switch (input.kind) {
  case LiveInput::Kind::Quit:
    quit_ = true;
    break;
  case LiveInput::Kind::Pause:
    pause(!paused_);
    show();
    break;
  case LiveInput::Kind::Event:
    act(std::move(input.event), input.recorded);
    break;
  case LiveInput::Kind::Nothing:
    if (event.type == SDL_WINDOWEVENT) show(); // resized or uncovered
    break;
  }
}

// Runs the frames whose start time has come; true when one ran.
bool LiveDrive::runDueFrames() {
  const std::uint64_t due = static_cast<std::uint64_t>(std::floor(driveMs() / live_.frameMs)) + 1;
  int ran = 0;
  for (; run_.frame() < due && ran < maxCatchUpFrames; ++ran)
    if (!run_.step()) {
      stopped_ = true;
      break;
    }
  if (run_.frame() < due) pausedMs_ += (due - run_.frame()) * live_.frameMs;
  return ran > 0;
}

void LiveDrive::show() {
  World& world = run_.world();
  const PluginFrame& sample = run_.lastSample();
  const PluginFrame& plugin = run_.lastSample();
  PanelState panel;
  if (const SimVehicle* v = world.playerVehicle()) panel.vehicle = *v;
  panel.dead = world.playerDead;
  panel.throttle = world.throttle;
  panel.brake = world.brake;
  panel.reserve = plugin.boostLevel;
  panel.modActive = plugin.modActive;
  panel.settings = settingsState(plugin);
  if (plugin.settings) panel.plugin = *plugin.settings;
  panel.time = sample.time;
  panel.frame = sample.frame;
  panel.paused = paused_;
  panel.recording = options_.record.empty() ? "" : options_.record.file().filename().string();
  if (pad_) panel.pad = SDL_GameControllerName(pad_) ? SDL_GameControllerName(pad_) : "pad";
  window_->show({world.frame, world.screenWidth, world.screenHeight, sample.time, sample.frame},
                panel);
  // The title tells the state too, where a window list or a script can read it.
  window_->setTitle(
      "quillon-sim play: " + start_.name + " \u00b7 Quillon " + (panel.modActive ? "ON" : "off") +
      (sample.boostSteps > 0 ? " \u00b7 boosting" : "") + (paused_ ? " \u00b7 paused" : ""));
}

int LiveDrive::play() {
  if (!openOutputs()) return 2;
  if (!run_.start()) {
    err_ << "quillon-sim: " << run_.finish().setupError << "\n";
    return 2;
  }
  std::string error;
  window_ = PlayWindow::open("quillon-sim play: " + start_.name, start_.screenWidth,
                             start_.screenHeight, error);
  if (!window_) {
    err_ << "quillon-sim play: " << error << "\n";
    return 2;
  }
  origin_ = SDL_GetPerformanceCounter();
  if (runDueFrames()) show(); // the first frame at once: a drive is never empty
  while (!quit_ && !stopped_ && !stopRequested) {
    SDL_Event event;
    while (!quit_ && SDL_PollEvent(&event))
      handle(event);
    if (quit_ || stopped_ || stopRequested) break;
    if (!paused_ && runDueFrames()) show();
    const double untilNext = paused_ ? maxWaitMs : run_.frame() * live_.frameMs - driveMs();
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::clamp(untilNext, 0.0, maxWaitMs)));
  }
  return finish();
}

// Ends the run and writes what was asked for; the recording whatever ended the drive.
int LiveDrive::finish() {
  const std::uint64_t frames = run_.frame();
  const PluginFrame last = run_.lastSample();
  const RunResult result = run_.finish();
  window_.reset();
  if (pad_) SDL_GameControllerClose(pad_);
  int code = result.exitCode(); // a live drive has no expectations: 1 is the plug-in's error
  if (!result.setupError.empty()) err_ << "quillon-sim: " << result.setupError << "\n";
  if (!result.pluginError.empty()) err_ << "quillon-sim: " << result.pluginError << "\n";
  out_ << "drive: " << frames << " frames, " << formatSeconds(start_.timeOf(frames)) << " s\n";
  if (!options_.record.empty() && frames > 0) {
    std::optional<EndState> end;
    if (options_.expectEnd) end = EndState{last.modActive, last.boostLevel, last.speed};
    OutputFile file;
    std::string error;
    if (file.open(options_.record, error)) {
      file.stream() << recordingText(start_, recorded_, frames, end,
                                     options_.record.file().parent_path().string());
      file.commit(error);
    }
    if (!error.empty()) {
      err_ << "quillon-sim: " << error << "\n";
      code = 2;
    } else {
      out_ << "recorded: " << options_.record.typed() << " (replay: quillon-sim run "
           << options_.record.typed() << ")\n";
    }
  }
  if (std::string error; !options_.trace.empty() && !trace_.commit(error)) {
    err_ << "quillon-sim: " << error << "\n";
    code = 2;
  }
  return code;
}

// The world a drive starts from: the scenario's, or the demo's with quillon.ini as the release
// installs it.
std::optional<Scenario> startingWorld(const std::string& path, std::ostream& err) {
  std::error_code code;
  if (!path.empty() && fs::is_directory(path, code)) {
    err << "quillon-sim play: " << path
        << " is a folder; play starts from one scenario file (run takes folders)\n";
    return std::nullopt;
  }
  try {
    Scenario start = loadRunScenario(path);
    if (path.empty()) start.ini = std::string(shippedIniText());
    return start;
  } catch (const ScenarioError& error) {
    err << error.what() << "\n";
    return std::nullopt;
  }
}

} // namespace

int playCommand(const PlayCommand& command, std::ostream& out, std::ostream& err) {
  const std::optional<Scenario> start = startingWorld(command.scenarioPath, err);
  if (!start) return 2;
  const PlayOptions& o = command.options;
  std::string error;
  // What the drive reads (its scenario, the settings files it copies in, the plug-in) and writes,
  // checked before the window opens.
  OutputPlan plan;
  plan.reads("the scenario", command.scenarioPath);
  if (start->iniFile) plan.reads("the iniFile of " + command.scenarioPath + ",", *start->iniFile);
  for (const ScenarioEvent& event : start->events)
    if (event.iniFile) plan.reads("the iniFile of " + command.scenarioPath + ",", *event.iniFile);
  plan.reads("the plug-in", o.plugin);
  plan.writes("--record", o.record);
  plan.writes("--trace", o.trace);
  if (!checkPlugin(o.plugin, error) || !checkOutput("--record", o.record, error) ||
      !checkOutput("--trace", o.trace, error) || !plan.check(error)) {
    err << "quillon-sim: " << error << "\n";
    return 2;
  }
  return playScenario(*start, o, out, err);
}

int playScenario(const Scenario& start, const PlayOptions& options, std::ostream& out,
                 std::ostream& err) {
  StopSignals signals;
  if (const std::string error = startSdl(); !error.empty()) {
    err << "quillon-sim play: no display to open a window on (" << error
        << "); play needs one, the other commands do not\n";
    return 2;
  }
  const int code = LiveDrive(start, options, out, err).play();
  releasePictureCaches(); // the HUD's and the panel's fonts
  return code;
}
