// sim/core/driven_host.h - a stand-in host as the scenario runner drives it, whichever platform
// runs the plug-in: load it, run a frame, send a key, and read the world, the call log, the
// virtual clock and the plug-in's globals.
// Errors: a misuse of the hook fails the run: NativeDispatcher::fail keeps the first, error()
// tells it, and setup calls return false with error() saying why.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "sim/core/dispatch.h"
#include "sim/core/plugin_state.h"
#include "sim/core/world.h"

struct HostOptions {
  double frameMs = 1000.0 / 60.0; // virtual milliseconds per frame
  std::uint32_t startTick = 0;    // GetTickCount at frame 0
};

// The virtual clock during a frame: whole milliseconds since frame 0 added to the start, as a
// 64-bit count (GetTickCount64). Every host keeps its clock by this one rule.
inline std::uint64_t clockAt(const HostOptions& options, std::uint64_t frame) {
  return options.startTick +
         static_cast<std::uint64_t>(std::floor(static_cast<double>(frame) * options.frameMs));
}
// GetTickCount: the same, wrapping as Windows' 32-bit count does.
inline std::uint32_t tickAt(const HostOptions& options, std::uint64_t frame) {
  return static_cast<std::uint32_t>(clockAt(options, frame));
}

class DrivenHost {
public:
  virtual ~DrivenHost() = default;
  // Loads the plug-in as the game would; false with error() saying why.
  virtual bool load(const std::string& pluginPath) = 0;
  // Unloads the plug-in as the game would (its detach; what it left registered is dropped) and
  // loads the build at pluginPath in its place, the world and the clock going on; no error is
  // kept from before. False with error() saying why: no script runs until a load succeeds.
  virtual bool reload(const std::string& pluginPath) = 0;
  // One game frame: the script up to its next scriptWait, then the world moves on. False once
  // the run has stopped on an error.
  virtual bool runFrame() = 0;
  virtual void sendKey(std::uint32_t virtualKey, bool down) = 0; // delivered before it returns
  virtual World& world() = 0;
  virtual NativeDispatcher& natives() = 0;                // the call log, and whether one is kept
  virtual std::uint64_t frame() const = 0;                // frames run so far
  virtual std::uint32_t tickCount() const = 0;            // what the plug-in's GetTickCount answers
  virtual void* pluginSymbol(const char* name) const = 0; // a global of the plug-in, or null
  virtual const std::string& error() const = 0;

  PluginState pluginState() const {
    return findPluginState([this](const char* name) { return pluginSymbol(name); });
  }
};

// How every host of this program asks whether the run has been interrupted (NativeDispatcher::
// interrupted): set by whoever watches for Ctrl+C and SIGTERM; null, never.
inline int (*runInterrupted)() = nullptr;

// This platform's host: the Linux stand-in, or on Windows the stand-in ScriptHookV.dll.
std::unique_ptr<DrivenHost> makeDrivenHost(const HostOptions& options);
