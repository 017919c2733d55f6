// sim/play/play.cpp - the live drive: the page's keys and pad buttons into scenario events acted
// at the current frame, one plug-in pass a frame paced in real time, every frame to the page,
// and the recording at the end.
#include "sim/play/play.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include "sim/core/child_process.h"
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "sim/core/interrupt.h"
#include "sim/core/output_file.h"
#include "sim/core/temp_dir.h"
#include "sim/scenario/ini_check.h"
#include "sim/scenario/run_writers.h"
#include "sim/scenario_file/run_setup.h"
#include "sim/play/input.h"
#include "sim/play/messages.h"
#include "sim/play/recording.h"
#include "sim/play/server.h"
#include "sim/scenario/format.h"
#include "sim/scenario_file/scenario_file.h"

#include "hudJs.inc"
#include "playCss.inc"
#include "playHtml.inc"
#include "playJs.inc"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int maxCatchUpFrames = 8; // a slow moment costs real time rather than a rush of frames
// A catch-up's frames are sent without the page's socket written between them; with one frame
// still being written, all of them wait.
static_assert(maxCatchUpFrames + 1 < PageServer::maxWaitingFrames,
              "a page that keeps up gets every frame of a catch-up");
constexpr double maxWaitMs = 50.0;  // how long a signal may go unnoticed
constexpr auto closePatience = std::chrono::milliseconds(1000); // for the page to see the end
constexpr auto watchEvery = std::chrono::milliseconds(250);     // --watch: a look at the file

// The page's template with each @@NAME@@ filled in: the HUD's renderer (the report page's own),
// the page's script and styles.
std::string pageDocument() {
  std::string page = playHtml;
  for (const auto& [name, text] : {std::pair{"@@HUD_JS@@", hudJs}, std::pair{"@@PLAY_JS@@", playJs},
                                   std::pair{"@@PLAY_CSS@@", playCss}}) {
    const std::size_t at = page.find(name);
    if (at != std::string::npos) page.replace(at, std::string_view(name).size(), text);
  }
  return page;
}

// The default browser, left to run by itself; false with the reason when it cannot start.
bool openBrowser(const std::string& address, std::string& error) {
#ifdef _WIN32
  const std::wstring wide(address.begin(), address.end()); // the address is ASCII
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) return true;
  error = "ShellExecute answered " + std::to_string(result);
  return false;
#else
  const Child opener = startChild({"xdg-open", address}, {.output = "/dev/null",
                                                          .errorsToOutput = true});
  if (opener.started()) return true;
  error = std::string("xdg-open: ") + std::strerror(opener.error);
  return false;
#endif
}

// --watch: the plug-in's file looked at between frames, and each build loaded from a copy of its
// own (with the symbol file beside it, where there is one), so a build can overwrite the file,
// even while Windows holds the copy loaded.
class PluginWatch {
public:
  explicit PluginWatch(fs::path file)
      : file_(std::move(file)), copies_(TempDir::StayOutside, "quillon-play-watch") {}

  // A fresh copy of the file as it is now; empty with `error` set when it cannot be made.
  std::string copy(std::string& error) {
    seen_ = look();
    const std::string name = "plugin-" + std::to_string(++copiesMade_);
    const fs::path to = copies_.file(name + file_.extension().string());
    std::error_code fault;
    if (!copies_.error().empty()) fault = std::make_error_code(std::errc::io_error);
    if (!fault) fs::copy_file(file_, to, fs::copy_options::overwrite_existing, fault);
    const fs::path symbols = fs::path(file_).replace_extension(".sym");
    if (!fault && fs::exists(symbols))
      fs::copy_file(symbols, copies_.file(name + ".sym"), fs::copy_options::overwrite_existing,
                    fault);
    if (fault) {
      error = "cannot copy " + file_.string() + ": " + fault.message();
      return {};
    }
    return to.string();
  }
  // True once the file differs from the last copy and has stayed as it is since the look before
  // (a build still writing it is waited for).
  bool changed() {
    const Look now = look();
    const bool settled = now == last_;
    last_ = now;
    return settled && now.exists && now != seen_;
  }

private:
  struct Look {
    bool exists = false;
    std::uint64_t written = 0; // in the system's own ticks
    std::uintmax_t size = 0;
    bool operator==(const Look&) const = default;
  };
  // The C++ library of the Windows build gives whole seconds only, so a build that writes the
  // file again within the second of the last copy would go unseen: ask Windows itself there.
  Look look() const {
    Look found;
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(file_.wstring().c_str(), GetFileExInfoStandard, &data)) return {};
    found.written = (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                    data.ftLastWriteTime.dwLowDateTime;
    found.size = (std::uintmax_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
#else
    std::error_code fault;
    found.written =
        static_cast<std::uint64_t>(fs::last_write_time(file_, fault).time_since_epoch().count());
    if (fault) return {};
    found.size = fs::file_size(file_, fault);
    if (fault) return {};
#endif
    found.exists = true;
    return found;
  }

  fs::path file_;
  TempDir copies_;
  Look seen_, last_;
  int copiesMade_ = 0;
};

// The starting world only, running for as long as a scenario may.
Scenario liveScenario(const Scenario& start) {
  Scenario live = start;
  live.events.clear();
  live.expectations.clear();
  live.duration = 86400.0;
  return live;
}

// Every frame and timeline line to the page as the run makes them.
class PageFeed : public FrameObserver {
public:
  explicit PageFeed(std::uint64_t& seen) : seen_(seen) {}
  void attach(PageServer* server) { server_ = server; }
  void onFrame(const PluginFrame& sample, const World& world,
               const std::vector<CallRecord>&) override {
    lastFrame_ = frameMessage(sample, world, seen_);
    if (server_) server_->send(lastFrame_, true);
  }
  void onEntry(const TimelineEntry& entry) override {
    lines_.push_back(lineMessage(entry));
    if (server_) server_->send(lines_.back());
  }
  // What a page arriving now needs: the lines so far and the frame just run.
  void catchUp() {
    for (const std::string& line : lines_)
      server_->send(line);
    if (!lastFrame_.empty()) server_->send(lastFrame_, true);
  }

private:
  std::uint64_t& seen_;
  PageServer* server_ = nullptr;
  std::string lastFrame_;
  std::vector<std::string> lines_;
};

class LiveDrive {
public:
  LiveDrive(const Scenario& start, const PlayOptions& options, std::ostream& out, std::ostream& err)
      : start_(start), live_(liveScenario(start)), options_(options), out_(out), err_(err),
        traceWriter_(trace_.stream()), feed_(seen_),
        watch_(options.watch ? std::make_unique<PluginWatch>(options.plugin.file()) : nullptr),
        loadPath_(watch_ ? watch_->copy(copyError_) : options.plugin.fileText()),
        run_(live_, {.pluginPath = loadPath_,
                     .observer = &observers_,
                     .recordCalls = !options.trace.empty(),
                     .explainSettings = iniWarningTexts}),
        input_(InputMapper::forWorld(start)) {}

  int play();

private:
  bool openOutputs();
  bool listen();
  void connected();
  void message(std::string_view text);
  void act(ScenarioEvent event, bool recorded);
  void apply(LiveInput input);
  bool runDueFrames();
  void sendHelp();
  double driveMs() const;
  template <class Change> void hold(Change change);
  void reload();
  bool running() const { return !paused_ && !waiting_ && broken_.empty(); }
  int finish();

  const Scenario& start_;
  Scenario live_;
  PlayOptions options_;
  std::ostream& out_;
  std::ostream& err_;
  OutputFile trace_;
  TraceWriter traceWriter_;
  std::uint64_t seen_ = 0; // the page's last input message acted on
  PageFeed feed_;
  std::string copyError_;
  std::unique_ptr<PluginWatch> watch_; // outlives the run, which holds its copy loaded
  std::string loadPath_;
  ObserverList observers_;
  ScenarioRun run_;
  InputMapper input_;
  std::unique_ptr<PageServer> server_;
  std::vector<ScenarioEvent> recorded_;
  std::string pad_, help_;
  bool quit_ = false, paused_ = false, stopped_ = false;
  bool waiting_ = true; // for the page: the drive's clock starts when it comes
  std::string broken_;  // why the new build could not be loaded: the drive waits for another
  std::vector<std::string> reloads_; // for the recording
  Clock::time_point origin_, pausedAt_, lookedAt_;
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
  observers_.add(&feed_);
  return true;
}

bool LiveDrive::listen() {
  std::string error;
  server_ = PageServer::listen(
      static_cast<std::uint16_t>(options_.port), newPageToken(), pageDocument(),
      {.connected = [this] { connected(); },
       .message = [this](std::string_view text) { message(text); },
       .closed = [this] { quit_ = true; }},
      error);
  if (!server_) {
    err_ << "quillon-sim play: " << error
         << (options_.port ? "; give another --port, or 0 for any free one" : "") << "\n";
    return false;
  }
  feed_.attach(server_.get());
  out_ << "play: " << server_->address() << std::endl; // first, and at once: scripts wait for it
  if (options_.open) {
    if (std::string why; !openBrowser(server_->address(), why))
      err_ << "quillon-sim play: cannot open a browser (" << why
           << "); open the address above in one\n";
  }
  return true;
}

// The page has come: it gets the drive so far, and the drive's clock starts.
void LiveDrive::connected() {
  server_->send(startMessage(start_, options_.record.empty()
                                         ? ""
                                         : options_.record.file().filename().string(),
                             watch_ != nullptr));
  help_.clear();
  sendHelp();
  feed_.catchUp();
  hold([this] { waiting_ = false; });
  server_->send(stateMessage(paused_, broken_));
}

// Pauses, the wait for the page and a build that would not load hold the drive's clock.
template <class Change> void LiveDrive::hold(Change change) {
  const bool was = running();
  change();
  if (was && !running())
    pausedAt_ = Clock::now();
  else if (!was && running())
    pausedMs_ += std::chrono::duration<double, std::milli>(Clock::now() - pausedAt_).count();
}

// The plug-in's file changed: the new build in the old one's place, the drive going on.
void LiveDrive::reload() {
  std::string error;
  const std::string copy = watch_->copy(error);
  const bool loaded = !copy.empty() && run_.reload(copy, error);
  const std::string at =
      formatSeconds(run_.time()) + " s (frame " + std::to_string(run_.frame()) + ")";
  const std::string said = loaded ? "plug-in reloaded: " + options_.plugin.typed() + " at " + at
                                  : "the new build of " + options_.plugin.typed() +
                                        " could not be loaded: " + error;
  hold([&] { broken_ = loaded ? "" : said; });
  if (loaded) reloads_.push_back(said);
  out_ << (loaded ? "reloaded: " + options_.plugin.typed() + " at " + at : "play: " + said)
       << std::endl;
  TimelineEntry line;
  line.time = run_.time();
  line.frame = run_.frame();
  line.kind = "reload";
  line.text = said;
  server_->send(lineMessage(line));
  server_->send(stateMessage(paused_, broken_));
}

void LiveDrive::sendHelp() {
  const PluginFrame& plugin = run_.lastSample();
  std::string help = helpMessage(helpLines(plugin.settings ? *plugin.settings : Settings{}, pad_));
  if (help == help_) return;
  help_ = std::move(help);
  server_->send(help_);
}

void LiveDrive::message(std::string_view text) {
  const PageMessage m = parsePageMessage(text);
  switch (m.kind) {
  case PageMessage::Kind::Key:
    apply(input_.key(m.key, run_.world()));
    break;
  case PageMessage::Kind::Pad:
    apply(input_.padButton(m.button, m.down));
    break;
  case PageMessage::Kind::PadName:
    pad_ = m.pad;
    sendHelp();
    break;
  case PageMessage::Kind::End:
    quit_ = true;
    break;
  case PageMessage::Kind::Unknown:
    break;
  }
  seen_ = std::max(seen_, m.seq);
}

void LiveDrive::apply(LiveInput input) {
  switch (input.kind) {
  case LiveInput::Kind::Quit:
    quit_ = true;
    break;
  case LiveInput::Kind::Pause:
    hold([this] { paused_ = !paused_; });
    server_->send(stateMessage(paused_, broken_));
    break;
  case LiveInput::Kind::Event:
    act(std::move(input.event), input.recorded);
    break;
  case LiveInput::Kind::Nothing:
    break;
  }
}

double LiveDrive::driveMs() const {
  const Clock::time_point now = running() ? Clock::now() : pausedAt_;
  return std::chrono::duration<double, std::milli>(now - origin_).count() - pausedMs_;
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
  if (ran > 0) sendHelp(); // the settings the plug-in goes by may have changed
  return ran > 0;
}

int LiveDrive::play() {
  watchInterrupts();
  if (!copyError_.empty()) {
    err_ << "quillon-sim play: " << copyError_ << "\n";
    return 2;
  }
  if (!openOutputs()) return 2;
  if (!run_.start()) {
    err_ << "quillon-sim: " << run_.finish().setupError << "\n";
    return 2;
  }
  if (!listen()) return 2;
  origin_ = pausedAt_ = lookedAt_ = Clock::now();
  waiting_ = false;
  runDueFrames(); // the first frame at once: a drive is never empty
  hold([this] { waiting_ = true; });
  while (!quit_ && !stopped_ && !interruptSignal()) {
    const double untilNext = running() ? run_.frame() * live_.frameMs - driveMs() : maxWaitMs;
    server_->poll(std::chrono::microseconds(
        static_cast<std::int64_t>(std::clamp(untilNext, 0.0, maxWaitMs) * 1000.0)));
    if (quit_ || stopped_ || interruptSignal()) break;
    if (running()) runDueFrames();
    if (watch_ && Clock::now() - lookedAt_ >= watchEvery) {
      lookedAt_ = Clock::now();
      if (watch_->changed()) reload();
    }
  }
  return finish();
}

// Ends the run and writes what was asked for; the recording whatever ended the drive.
int LiveDrive::finish() {
  const std::uint64_t frames = run_.frame();
  const PluginFrame last = run_.lastSample();
  const RunResult result = run_.finish();
  int code = result.exitCode(); // a live drive has no expectations: 1 is the plug-in's error
  if (!result.setupError.empty()) err_ << "quillon-sim: " << result.setupError << "\n";
  if (!result.pluginError.empty()) err_ << "quillon-sim: " << result.pluginError << "\n";
  const std::string summary = "drive: " + std::to_string(frames) + " frames, " +
                              formatSeconds(start_.timeOf(frames)) + " s";
  out_ << summary << "\n";
  if (!options_.record.empty() && frames == 0) {
    err_ << "quillon-sim: no frame ran, so there is no drive to write to "
         << options_.record.typed() << "\n";
    code = 2;
  } else if (!options_.record.empty()) {
    std::optional<EndState> end;
    if (options_.expectEnd) end = EndState{last.modActive, last.boostLevel, last.speed};
    OutputFile file;
    std::string error;
    if (file.open(options_.record, error)) {
      file.stream() << recordingText(start_, recorded_, frames, end,
                                     options_.record.file().parent_path().string(), reloads_);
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
  out_.flush();
  server_->send(endMessage(summary));
  server_->close(closePatience);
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
  // checked before the page is served.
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
  return LiveDrive(start, options, out, err).play();
}
