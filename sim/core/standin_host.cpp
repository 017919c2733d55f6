// sim/core/standin_host.cpp - the stand-in hook's scheduler, clock, loader and entry points.
#include "sim/core/standin_host.h"

#include <dlfcn.h>

#include "sim/core/hook_misuse.h"
#include "sim/core/script_wait.h"

namespace {
StandInHost* currentHost = nullptr;
// While the script of a host that logs no call runs: its world, and the table its natives are
// found in, so that the script's own native calls are answered in a few instructions each.
// Otherwise no world, and a table in which no call is found, which sends every call the careful
// way.
const NativeTable noNatives{};
const NativeTable* scriptNatives = &noNatives;
World* scriptWorld = nullptr;
// The native call being built; the plug-in makes one at a time, whichever host runs it.
NativeCall pendingCall;
// The script's native calls since it was last resumed, for the bound on a frame's calls.
CallsWithoutWait scriptCalls;
std::atomic<std::uint32_t> idleTick{0}; // GetTickCount with no host alive
} // namespace

StandInHost* StandInHost::current() { return currentHost; }

StandInHost::StandInHost(World& world, HostOptions options)
    : world_(world), options_(options), natives_(world) {
  currentHost = this;
  setClock(0);
}

StandInHost::~StandInHost() {
  unload();
  if (currentHost == this) currentHost = nullptr;
}

void StandInHost::setClock(std::uint64_t frame) {
  tick_.store(tickAt(options_, frame), std::memory_order_relaxed);
  natives_.frame = frame;
  natives_.tick = tickCount();
}

bool StandInHost::load(const std::string& pluginPath) {
  unload();
  library_ = dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    const char* why = dlerror();
    natives_.fail("cannot load " + pluginPath + ": " + (why ? why : "unknown error"));
    return false;
  }
  if (const std::string misuse = loadMisuse(pluginPath, scriptCount(), true); !misuse.empty())
    natives_.fail(misuse);
  return ok();
}

void StandInHost::unload() {
  if (!library_) return;
  dlclose(library_); // detach path unregisters; a fresh load gets fresh globals
  library_ = nullptr;
  fiber_.reset();
  scriptStopped_ = false;
}

bool StandInHost::reload(const std::string& pluginPath) {
  unload();
  script_ = nullptr; // whatever the detach left registered goes, as the game drops it
  handler_.store(nullptr);
  wake_.reset();
  natives_.clearError();
  return load(pluginPath);
}

void* StandInHost::pluginSymbol(const char* name) const {
  return library_ ? dlsym(library_, name) : nullptr;
}

namespace {
// A stand-in host with a world of its own, for drivers that reach the world only through it.
struct OwnWorld {
  World ownWorld;
};
class WorldOwningHost : private OwnWorld, public StandInHost {
public:
  explicit WorldOwningHost(const HostOptions& options) : StandInHost(ownWorld, options) {}
};
} // namespace

std::unique_ptr<DrivenHost> makeDrivenHost(const HostOptions& options) {
  return std::make_unique<WorldOwningHost>(options);
}

void StandInHost::runScript(void* host) {
  auto* self = static_cast<StandInHost*>(host);
  self->script_();
}

bool StandInHost::runFrame() {
  if (!ok()) return false;
  setClock(frame_);
  world_.beginFrame();
  if (script_ && !scriptStopped_ && isAwake(tickCount(), wake_)) {
    if (!fiber_) fiber_ = std::make_unique<Fiber>(&StandInHost::runScript, this);
    inScript_ = true;
    scriptCalls.resumed();
    natives_.interrupted = runInterrupted;
    if (!natives_.logging) { // nor has anything failed: checked above
      scriptNatives = &natives_.table();
      scriptWorld = &natives_.world();
    }
    fiber_->resume();
    scriptNatives = &noNatives;
    scriptWorld = nullptr;
    inScript_ = false;
  }
  world_.stepPhysics(options_.frameMs / 1000.0);
  ++frame_;
  return ok();
}

void StandInHost::sendKey(std::uint32_t virtualKey, bool down) {
  if (KeyboardHandler handler = handler_.load())
    handler(virtualKey, 1, 0, 0, 0, down ? 0 : 1, down ? 0 : 1);
}

bool StandInHost::isInScript() const { return inScript_ && fiber_ && fiber_->isRunning(); }

void StandInHost::stopScript() {
  scriptStopped_ = true;
  for (;;)
    fiber_->yieldToHost(); // never resumed again
}

void StandInHost::scriptRegister(void* module, ScriptFunction script) {
  module_ = module;
  script_ = script;
}

void StandInHost::scriptUnregister(ScriptFunction script) {
  if (script == script_) script_ = nullptr;
}

void StandInHost::keyboardHandlerRegister(KeyboardHandler handler) { handler_.store(handler); }

void StandInHost::keyboardHandlerUnregister(KeyboardHandler handler) {
  KeyboardHandler expected = handler;
  handler_.compare_exchange_strong(expected, nullptr);
}

void StandInHost::scriptWait(std::uint32_t milliseconds) {
  if (!scriptWaitAllowed(natives_, isInScript())) return;
  wake_ = wakeTick(tickCount(), milliseconds);
  fiber_->yieldToHost();
}

void StandInHost::nativeInit(std::uint64_t hash) {
  nativeInitAllowed(natives_, isInScript(), hash); // the call is built all the same
  pendingCall.init(hash);
}

void StandInHost::nativePush64(std::uint64_t slot) { pendingCall.push(slot); }

std::uint64_t* StandInHost::nativeCall() {
  if (!nativeCallAllowed(natives_, isInScript())) return refusedCallResult();
  if (++scriptCalls.count >= scriptCalls.mark &&
      scriptCalls.atMark(natives_, pendingCall.hash) != CallsWithoutWait::Verdict::call)
    stopScript(); // the run failed, or was interrupted: either way it ends with this frame
  // A call the script made may already have been refused on the short way.
  std::uint64_t* result = natives_.failed() ? nullptr : natives_.call(pendingCall);
  if (!result) stopScript();
  return result;
}

// The hook's entry points and the process's GetTickCount, as the plug-in imports them.
extern "C" {
void scriptRegister(void* module, ScriptFunction script) {
  if (currentHost) currentHost->scriptRegister(module, script);
}
void scriptUnregister(ScriptFunction script) {
  if (currentHost) currentHost->scriptUnregister(script);
}
void keyboardHandlerRegister(KeyboardHandler handler) {
  if (currentHost) currentHost->keyboardHandlerRegister(handler);
}
void keyboardHandlerUnregister(KeyboardHandler handler) {
  if (currentHost) currentHost->keyboardHandlerUnregister(handler);
}
void scriptWait(std::uint32_t milliseconds) {
  if (currentHost) currentHost->scriptWait(milliseconds);
}
void nativeInit(std::uint64_t hash) {
  if (scriptWorld)
    pendingCall.init(hash);
  else if (currentHost)
    currentHost->nativeInit(hash);
}
void nativePush64(std::uint64_t slot) { pendingCall.push(slot); }
std::uint64_t* nativeCall() {
  if (const NativePlace* place = NativeDispatcher::knownNative(*scriptNatives, pendingCall);
      place && scriptCalls.count + 1 < scriptCalls.mark) {
    ++scriptCalls.count;
    return NativeDispatcher::answer(*place, *scriptWorld, pendingCall);
  }
  return currentHost ? currentHost->nativeCall() : refusedCallResult();
}
std::uint32_t GetTickCount() { return currentHost ? currentHost->tickCount() : idleTick.load(); }
}
