// sim/win/standin_host_dll.cpp - the stand-in ScriptHookV.dll: scripts on fibers, keys from a
// thread of its own, natives answered by the portable world.
#include <windows.h>

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/core/dispatch.h"
#include "sim/core/hook_misuse.h"
#include "sim/core/script_wait.h"
#include "sim/win/standin_host_dll.h"

using ScriptFunction = void (*)();
using KeyboardHandler = void (*)(DWORD key, WORD repeats, BYTE scanCode, BOOL isExtended,
                                 BOOL isWithAlt, BOOL wasDownBefore, BOOL isUpNow);

namespace {

// A Windows slim lock and its condition variable: waiting on them stays in the process (a futex
// under Wine), where the C++ library's mutex and condition variable ask the Wine server each time.
class SlimLock {
public:
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }
  // With the lock held: sleeps until ready() holds, looking again at each wakeAll().
  template <class Ready> void waitUntil(Ready ready) {
    while (!ready())
      SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
  }
  void wakeAll() { WakeAllConditionVariable(&changed_); }

private:
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
};

struct Script {
  HMODULE module;
  ScriptFunction function;
  LPVOID fiber = nullptr;
  bool stopped = false; // misused the hook or returned: never resumed again
  std::optional<std::uint32_t> wake{}; // the clock its wait ends at (see script_wait.h)
  CallsWithoutWait calls{};          // its native calls since it was last resumed
};

class Host final : public StandInHostDll {
public:
  World& world() override { return world_; }
  NativeDispatcher& natives() override { return *natives_; }
  void unload() override;
  void dropPlugin() override;
  bool runFrame(double seconds, std::uint32_t tick) override;
  void sendKey(std::uint32_t virtualKey, bool down) override;
  int scriptCount() const override { return static_cast<int>(scripts_.size()); }
  int handlerCount() const override;
  void* scriptModule() const override {
    return scripts_.empty() ? nullptr : scripts_.front().module;
  }
  const char* error() const override { return natives_->error().c_str(); }
  void shutdown() override;

  void scriptRegister(HMODULE module, ScriptFunction function);
  void scriptUnregister(ScriptFunction function);
  void keyboardHandlerRegister(KeyboardHandler handler);
  void keyboardHandlerUnregister(KeyboardHandler handler);
  void scriptWait(std::uint32_t milliseconds);
  void nativeInit(std::uint64_t hash);
  void nativePush64(std::uint64_t slot) { call_.push(slot); }
  std::uint64_t* nativeCall();

private:
  static void WINAPI runScript(LPVOID script);
  [[noreturn]] void stopScript();
  void deliverKeys();

  World world_;
  std::optional<NativeDispatcher> natives_{std::in_place, world_};
  NativeCall call_;           // the native call being built
  std::uint32_t tick_ = 0;    // the clock of the frame being run
  std::list<Script> scripts_; // stable addresses: each fiber holds its own entry
  Script* current_ = nullptr; // the script whose fiber runs now
  LPVOID hostFiber_ = nullptr;

  // Keyboard: the host thread queues a message and waits; the keyboard thread delivers it.
  mutable SlimLock handlersLock_; // held while a handler runs, so unregistering waits for it
  std::vector<KeyboardHandler> handlers_;
  SlimLock keysLock_;
  std::vector<std::pair<std::uint32_t, bool>> pendingKeys_;
  std::uint64_t keysSent_ = 0, keysDelivered_ = 0;
  bool stopping_ = false;
  std::thread keyboardThread_;
};

// Lives as long as the process: a keyboard thread still running must not be destroyed at exit.
Host& host() {
  static Host* const instance = new Host;
  return *instance;
}

bool Host::runFrame(double seconds, std::uint32_t tick) {
  if (natives_->failed()) return false;
  // A thread stays a fiber after an earlier hook, loaded for an earlier run, made it one.
  if (!hostFiber_ &&
      !(hostFiber_ = IsThreadAFiber() ? GetCurrentFiber() : ConvertThreadToFiber(nullptr))) {
    natives_->fail("the host thread cannot become a fiber: error " +
                   std::to_string(GetLastError()));
    return false;
  }
  world_.beginFrame();
  tick_ = tick;
  for (Script& script : scripts_) {
    if (script.stopped || !isAwake(tick, script.wake)) continue;
    if (!script.fiber && !(script.fiber = CreateFiber(0, &Host::runScript, &script))) {
      natives_->fail("cannot create a fiber for a script: error " + std::to_string(GetLastError()));
      return false;
    }
    current_ = &script;
    script.calls.resumed();
    SwitchToFiber(script.fiber);
    current_ = nullptr;
  }
  world_.stepPhysics(seconds);
  ++natives_->frame;
  return !natives_->failed();
}

void Host::dropPlugin() {
  for (Script& script : scripts_) // left registered by a plug-in already unloaded
    if (script.fiber) DeleteFiber(script.fiber);
  scripts_.clear();
  {
    std::lock_guard lock(handlersLock_);
    handlers_.clear();
  }
  natives_->clearError();
}

void Host::unload() {
  dropPlugin();
  world_ = World{};
  natives_.emplace(world_);
  call_ = {};
}

void WINAPI Host::runScript(LPVOID entry) {
  static_cast<Script*>(entry)->function();
  host().natives_->fail("a script function returned");
  host().stopScript(); // a fiber must not return: that would end the thread
}

void Host::stopScript() {
  current_->stopped = true;
  for (;;)
    SwitchToFiber(hostFiber_);
}

void Host::scriptRegister(HMODULE module, ScriptFunction function) {
  scripts_.push_back({module, function});
}

void Host::scriptUnregister(ScriptFunction function) {
  std::erase_if(scripts_, [&](Script& script) {
    if (script.function != function || &script == current_) return false;
    if (script.fiber) DeleteFiber(script.fiber); // suspended at its scriptWait: simply dropped
    return true;
  });
}

void Host::scriptWait(std::uint32_t milliseconds) {
  if (!scriptWaitAllowed(*natives_, current_ != nullptr)) return;
  current_->wake = wakeTick(tick_, milliseconds);
  SwitchToFiber(hostFiber_);
}

void Host::nativeInit(std::uint64_t hash) {
  nativeInitAllowed(*natives_, current_ != nullptr, hash); // the call is built all the same
  call_.init(hash);
}

std::uint64_t* Host::nativeCall() {
  if (!nativeCallAllowed(*natives_, current_ != nullptr)) return refusedCallResult();
  CallsWithoutWait& calls = current_->calls;
  if (++calls.count >= calls.mark &&
      calls.atMark(*natives_, call_.hash) != CallsWithoutWait::Verdict::call)
    stopScript(); // the run failed, or was interrupted: either way it ends with this frame
  std::uint64_t* result = natives_->call(call_);
  if (!result) stopScript();
  return result;
}

int Host::handlerCount() const {
  std::lock_guard lock(handlersLock_);
  return static_cast<int>(handlers_.size());
}

void Host::keyboardHandlerRegister(KeyboardHandler handler) {
  std::lock_guard lock(handlersLock_);
  handlers_.push_back(handler);
}

void Host::keyboardHandlerUnregister(KeyboardHandler handler) {
  std::lock_guard lock(handlersLock_);
  std::erase(handlers_, handler);
}

void Host::sendKey(std::uint32_t virtualKey, bool down) {
  std::lock_guard lock(keysLock_);
  if (!keyboardThread_.joinable()) keyboardThread_ = std::thread(&Host::deliverKeys, this);
  pendingKeys_.emplace_back(virtualKey, down);
  const std::uint64_t ticket = ++keysSent_;
  keysLock_.wakeAll();
  keysLock_.waitUntil([&] { return keysDelivered_ >= ticket; });
}

void Host::deliverKeys() {
  std::unique_lock lock(keysLock_);
  for (;;) {
    keysLock_.waitUntil([&] { return stopping_ || !pendingKeys_.empty(); });
    if (stopping_) return;
    const auto messages = std::exchange(pendingKeys_, {});
    lock.unlock();
    for (const auto& [key, down] : messages) {
      const BYTE scanCode = static_cast<BYTE>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
      std::lock_guard handlersLock(handlersLock_);
      for (KeyboardHandler handler : handlers_) // a release was down before and is up now
        handler(key, 1, scanCode, FALSE, FALSE, down ? FALSE : TRUE, down ? FALSE : TRUE);
    }
    lock.lock();
    keysDelivered_ += messages.size();
    keysLock_.wakeAll();
  }
}

void Host::shutdown() {
  {
    std::lock_guard lock(keysLock_);
    stopping_ = true;
    keysLock_.wakeAll();
  }
  if (keyboardThread_.joinable()) keyboardThread_.join();
}

} // namespace

// The hook's entry points under the plain names the plug-in calls them by (as on Linux);
// ScriptHookV.def exports them decorated.
extern "C" {
void scriptRegister(HMODULE module, ScriptFunction script) {
  host().scriptRegister(module, script);
}
void scriptUnregister(ScriptFunction script) { host().scriptUnregister(script); }
void keyboardHandlerRegister(KeyboardHandler handler) { host().keyboardHandlerRegister(handler); }
void keyboardHandlerUnregister(KeyboardHandler handler) {
  host().keyboardHandlerUnregister(handler);
}
void scriptWait(DWORD milliseconds) { host().scriptWait(milliseconds); }
void nativeInit(std::uint64_t hash) { host().nativeInit(hash); }
void nativePush64(std::uint64_t slot) { host().nativePush64(slot); }
std::uint64_t* nativeCall() { return host().nativeCall(); }
StandInHostDll* standInHostDll() { return &host(); }
}
