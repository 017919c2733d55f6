// sim/win/standin_host_dll.h - the stand-in ScriptHookV.dll as quillon-game.exe and
// quillon-sim.exe drive it.
// Errors: as the Linux host: a misuse of the hook fails the run, error() tells it (empty while
// all is well).
#pragma once
#include <cstdint>

#include "sim/core/dispatch.h"
#include "sim/core/world.h"

// Each frame resumes every registered script on its own fiber up to its next scriptWait; keys
// reach the registered handlers from the hook's keyboard thread; natives are answered by the
// world. Reached through the plain export standInHostDll.
class StandInHostDll {
public:
  virtual World& world() = 0;
  // The call log, the frame and tick stamped on each call, and the first misuse of the hook.
  virtual NativeDispatcher& natives() = 0;
  // What a plug-in already unloaded left registered is dropped, and the next run gets a fresh
  // world and dispatcher.
  virtual void unload() = 0;
  // What an unloaded plug-in left registered is dropped, and no error is kept; the world stays.
  virtual void dropPlugin() = 0;
  // One game frame at the clock tick (scripts whose wait is over run), then the world moves
  // on by the given time. False once a script misused the hook (error() says how); such a
  // script is never resumed again.
  virtual bool runFrame(double seconds, std::uint32_t tick) = 0;
  // A keyboard message, delivered by the keyboard thread; returns once every handler has it.
  virtual void sendKey(std::uint32_t virtualKey, bool down) = 0;
  virtual int scriptCount() const = 0;
  virtual int handlerCount() const = 0;
  virtual void* scriptModule() const = 0; // the module the first script was registered with
  virtual const char* error() const = 0;  // empty while all is well
  virtual void shutdown() = 0;            // stops the keyboard thread
protected:
  ~StandInHostDll() = default;
};

extern "C" {
using StandInHostDllAccess = StandInHostDll* (*)();
StandInHostDll* standInHostDll();
}
