// sim/core/standin_host.h - the stand-in script hook on Linux: loads the plug-in, runs its script a
// frame at a time on a virtual clock, delivers keys and answers natives from the world.
// Errors: a misuse of the hook fails the run: NativeDispatcher::fail keeps the first, error()
// tells it, and setup calls return false with error() saying why.
#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>

#include "host/host.h"
#include "sim/core/dispatch.h"
#include "sim/core/driven_host.h"
#include "sim/core/fiber.h"
#include "sim/core/world.h"

class StandInHost : public DrivenHost {
public:
  StandInHost(World& world, HostOptions options = {});
  ~StandInHost() override; // unloads the plug-in if it is still loaded
  StandInHost(const StandInHost&) = delete;
  StandInHost& operator=(const StandInHost&) = delete;

  // Loads the plug-in as the game would: its attach path registers the script and handler.
  bool load(const std::string& pluginPath) override;
  void unload(); // detach path, then the script is dropped
  bool reload(const std::string& pluginPath) override;

  // One game frame: resumes the script up to its next scriptWait, then moves the world on.
  // False once the run has stopped on an error.
  bool runFrame() override;

  // A keyboard message, delivered now to the registered handler (any thread).
  void sendKey(std::uint32_t virtualKey, bool down) override;

  std::uint64_t frame() const override { return frame_; }
  std::uint32_t tickCount() const override { return tick_.load(std::memory_order_relaxed); }
  World& world() override { return world_; }
  NativeDispatcher& natives() override { return natives_; }
  const std::string& error() const override { return natives_.error(); }
  bool ok() const { return !natives_.failed(); }

  // What the plug-in registered, for checks of its attach and detach paths.
  int scriptCount() const { return script_ ? 1 : 0; }
  int handlerCount() const { return handler_.load() ? 1 : 0; }
  void* scriptModule() const { return script_ ? module_ : nullptr; }

  // A global of the loaded plug-in, by its symbol name (e.g. "boostLevel"); null if absent.
  void* pluginSymbol(const char* name) const override;

  // The hook's entry points (host/host.h), called through its extern "C" functions.
  void scriptRegister(void* module, ScriptFunction script);
  void scriptUnregister(ScriptFunction script);
  void keyboardHandlerRegister(KeyboardHandler handler);
  void keyboardHandlerUnregister(KeyboardHandler handler);
  void scriptWait(std::uint32_t milliseconds);
  void nativeInit(std::uint64_t hash);
  void nativePush64(std::uint64_t slot);
  std::uint64_t* nativeCall();

  static StandInHost* current(); // the host the entry points reach

private:
  static void runScript(void* host);
  bool isInScript() const;
  void stopScript(); // after an error inside the script: back to the host for good
  void setClock(std::uint64_t frame);

  World& world_;
  HostOptions options_;
  NativeDispatcher natives_;
  void* library_ = nullptr;
  void* module_ = nullptr;
  ScriptFunction script_ = nullptr;
  std::atomic<KeyboardHandler> handler_{nullptr};
  std::unique_ptr<Fiber> fiber_;
  bool inScript_ = false;
  bool scriptStopped_ = false;
  std::optional<std::uint32_t> wake_; // the clock the script waits for (see script_wait.h)
  std::uint64_t frame_ = 0;
  std::atomic<std::uint32_t> tick_{0};
};
