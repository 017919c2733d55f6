// sim/core/hook_misuse.h - a plug-in's misuse of the hook, checked and said alike by both stand-in
// hosts: the Linux one and the stand-in ScriptHookV.dll.
// Errors: each check fails the run through NativeDispatcher::fail and returns false; loadMisuse
// returns the message for the host to fail with (empty when the load was sound); a script that
// never waits fails the run at callsWithoutWaitBound.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "sim/core/dispatch.h"

// scriptWait, nativeInit and nativeCall belong to the plug-in's script: called from anywhere else
// (its attach path, its keyboard handler), the run fails, saying which. True when allowed.
bool scriptWaitAllowed(NativeDispatcher& natives, bool inScript);
bool nativeInitAllowed(NativeDispatcher& natives, bool inScript, std::uint64_t hash);
bool nativeCallAllowed(NativeDispatcher& natives, bool inScript);
// What a refused nativeCall hands back: a zero result, so the caller reads no garbage.
std::uint64_t* refusedCallResult();

// A plug-in just loaded has registered one script, from its own module: empty, or why not.
std::string loadMisuse(const std::string& pluginPath, int scripts, bool fromItsOwnModule);

// A script that makes this many native calls in one frame without a wait never waits: a loop
// that waits on the clock, which stands still within a frame, or on nothing. The run fails at the
// bound, naming the last natives called, before the call log fills the machine's memory.
inline constexpr std::uint32_t callsWithoutWaitBound = 100000;

// The native calls a script has made since its host last resumed it. The host counts every call
// in `count` and asks atMark() only when it reaches `mark`, so the count costs a compare a call.
class CallsWithoutWait {
public:
  static constexpr std::uint32_t interruptCheckEvery = 1024; // calls between two looks
  static constexpr std::uint32_t namesKept = 8;              // the last calls said at the bound

  enum class Verdict { call, interrupted, runaway };
  void resumed() {
    count = 0;
    mark = interruptCheckEvery;
  }
  // At the mark, for the call about to be made: call it; or stop the script, the run having been
  // interrupted (natives.interrupted says so); or the bound is reached and the run failed.
  Verdict atMark(NativeDispatcher& natives, std::uint64_t hash);

  std::uint32_t count = 0;
  std::uint32_t mark = interruptCheckEvery;

private:
  std::array<std::uint64_t, namesKept> lastHashes_{}; // the calls just before the bound, by count
};
