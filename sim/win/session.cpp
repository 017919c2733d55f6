// sim/win/session.cpp - loading, real-time frames and the pass/fail report of one scenario.
#include "sim/win/session.h"

#include <cstdio>
#include <filesystem>
#include <thread>

#include "sim/core/user_path.h"

namespace {

constexpr auto framePeriod = std::chrono::microseconds(16667); // 60 frames a second

// Wide, so that a folder whatever its name is found.
std::filesystem::path besideThisProgram(const char* fileName) {
  // 32768 wide characters hold the longest extended-length path Windows allows; a null module asks
  // for this program's own file, and length keeps only the characters written.
  wchar_t path[32768];
  const DWORD length = GetModuleFileNameW(nullptr, path, std::size(path));
  return std::filesystem::path(std::wstring(path, length)).parent_path() / fileName;
}

// The Windows error of a failed load, for the report line.
std::string failure(const void* loaded) {
  // Empty on success; otherwise the calling thread's last error, so it is read before any other
  // Windows call can change it.
  return loaded ? "" : ": error " + std::to_string(GetLastError());
}

} // namespace

Session::Session(std::string scenario) : scenario_(std::move(scenario)) {
  std::printf("scenario %s\n", scenario_.c_str());
}

// Stops and joins the hook's keyboard thread; nothing to do when the hook never loaded.
Session::~Session() {
  if (hook_) hook_->shutdown();
}

bool Session::loadHook() {
  const std::filesystem::path path = besideThisProgram("ScriptHookV.dll");
  hookModule_ = LoadLibraryW(path.c_str());
  // A null at any step carries through: no module gives no accessor, which gives no hook, and the
  // check fails with the load's error.
  auto access = hookModule_ ? reinterpret_cast<StandInHostDllAccess>(reinterpret_cast<void*>(
                                  GetProcAddress(hookModule_, "standInHostDll")))
                            : nullptr;
  hook_ = access ? access() : nullptr;
  return check(hook_ != nullptr, "stand-in hook loaded from " + utf8Text(path) + failure(hook_));
}

bool Session::loadPlugin() {
  const std::filesystem::path path = besideThisProgram("quillon.asi");
  plugin_ = LoadLibraryW(path.c_str());
  if (!check(plugin_ != nullptr, "LoadLibrary " + utf8Text(path) + failure(plugin_)))
    return false;
  // Real-time pacing and finish's elapsed seconds both start here, not at construction.
  started_ = nextFrame_ = std::chrono::steady_clock::now();
  return check(hook_->scriptCount() == 1 && hook_->handlerCount() == 1 &&
                   hook_->scriptModule() == plugin_,
               "attach registered one script with the plug-in's module and one keyboard handler");
}

void Session::unloadPlugin() {
  check(FreeLibrary(plugin_) != 0, "FreeLibrary quillon.asi");
  plugin_ = nullptr;
  // A script still registered would be resumed in unloaded code: no frames after that.
  if (!check(hook_->scriptCount() == 0 && hook_->handlerCount() == 0,
             "detach unregistered the script and the keyboard handler"))
    return;
  // Three frames after the unload must draw no text and no rectangles.
  const int from = frameCount();
  run(3);
  bool quiet = true;
  for (int i = from; i < frameCount(); ++i)
    quiet = quiet && frame(i).output.texts.empty() && frame(i).output.rects.empty();
  check(quiet, "nothing is drawn once the plug-in is unloaded");
}

void Session::run(int frames) {
  for (int i = 0; i < frames && !stopped_; ++i) {
    FrameRecord& record = frames_.emplace_back();
    record.tickBefore = GetTickCount();
    // The hook is always told one period, 16667 / 1e6 = 0.016667 s, however long the frame really
    // took; the ticks around it bracket the script step for checkOneSecond.
    const bool ok = hook_->runFrame(framePeriod.count() / 1e6, GetTickCount());
    record.tickAfter = GetTickCount();
    record.output = world().frame;
    // check(false) returns false, so stopped_ becomes true and this loop and runUntil's both end.
    if (!ok) stopped_ = !check(false, std::string("the hook stopped the run: ") + hook_->error());
    // The next frame's slot; after a long stall the schedule restarts instead of rushing.
    nextFrame_ += framePeriod;
    const auto now = std::chrono::steady_clock::now();
    // For example, a 200 ms stall leaves the slot about 12 periods behind; it is reset to now, so
    // the next frame runs at once and later ones are spaced from there.
    if (now > nextFrame_ + 10 * framePeriod) nextFrame_ = now;
    std::this_thread::sleep_until(nextFrame_);
  }
}

int Session::runUntil(const std::function<bool(const FrameRecord&)>& test, int maxFrames) {
  for (int i = 0; i < maxFrames && !stopped_; ++i) {
    run(1);
    if (test(lastFrame())) return frameCount() - 1;
  }
  return -1;
}

bool Session::check(bool ok, const std::string& what) {
  ++checks_;
  if (!ok) ++failures_;
  std::printf("  %s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  return ok;
}

int Session::finish() {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  // The zero guard keeps the rate from dividing by zero.
  std::printf("%s %s: %d of %d checks passed; %d frames in %.1f s (%.0f a second)\n",
              failures_ ? "FAIL" : "PASS", scenario_.c_str(), checks_ - failures_, checks_,
              frameCount(), seconds, seconds > 0 ? frameCount() / seconds : 0.0);
  return failures_ ? 1 : 0;
}
