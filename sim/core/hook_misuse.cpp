// sim/core/hook_misuse.cpp - the hook's rules for a plug-in and the words for each broken one.
#include "sim/core/hook_misuse.h"

#include <algorithm>

// Each check fails the run when called outside the script, yet still returns the flag, so the host
// can also refuse the call itself.
bool scriptWaitAllowed(NativeDispatcher& natives, bool inScript) {
  if (!inScript) natives.fail("scriptWait called outside the script");
  return inScript;
}

bool nativeInitAllowed(NativeDispatcher& natives, bool inScript, std::uint64_t hash) {
  if (!inScript) natives.fail("nativeInit(" + hexHash(hash) + ") called outside the script");
  return inScript;
}

bool nativeCallAllowed(NativeDispatcher& natives, bool inScript) {
  if (!inScript) natives.fail("nativeCall called outside the script");
  return inScript;
}

std::uint64_t* refusedCallResult() {
  static std::uint64_t zero;
  zero = 0; // whatever a caller wrote through the last one
  return &zero;
}

std::string loadMisuse(const std::string& pluginPath, int scripts, bool fromItsOwnModule) {
  // Sound only for exactly one script from the plug-in's own module; any other count, or a script
  // from elsewhere, gets the message.
  if (scripts == 1 && fromItsOwnModule) return {};
  return pluginPath + " registered no script when loaded";
}

namespace {

std::string nativeName(const NativeDispatcher& natives, std::uint64_t hash) {
  // The native's name only when its table slot holds this very hash; an empty slot, or another
  // native there, gives the hash in hex.
  const NativePlace& place = natives.table()[nativePlace(hash)];
  return place.native && place.hash == hash ? place.native->name : hexHash(hash);
}

} // namespace

CallsWithoutWait::Verdict CallsWithoutWait::atMark(NativeDispatcher& natives, std::uint64_t hash) {
  // With a bound of 100000 and 8 kept, firstKept is 99993: calls 99993 to 100000 fill lastHashes_
  // at count % 8, so the loop below lists those eight, oldest first.
  constexpr std::uint32_t firstKept = callsWithoutWaitBound - namesKept + 1;
  // The interrupt is looked at only on multiples of 1024. Before 99993 the mark steps by 1024
  // (98304, then 99328), then lands on 99993 instead of 100352, and from there it moves one call
  // at a time.
  if (count % interruptCheckEvery == 0 && natives.interrupted && natives.interrupted())
    return Verdict::interrupted;
  if (count >= firstKept) lastHashes_[count % namesKept] = hash;
  if (count >= callsWithoutWaitBound) {
    std::string last;
    for (std::uint32_t at = firstKept; at <= callsWithoutWaitBound; ++at)
      last += (last.empty() ? "" : ", ") + nativeName(natives, lastHashes_[at % namesKept]);
    natives.fail("the script came to " + std::to_string(callsWithoutWaitBound) +
                 " native calls in one frame without a wait: a loop that never calls scriptWait "
                 "(the clock stands still within a frame, so one that waits for it to move never "
                 "ends); the last natives it called: " +
                 last);
    return Verdict::runaway;
  }
  // Every call from the first kept on comes here; before it, one in interruptCheckEvery.
  mark = count + 1 >= firstKept
             ? count + 1
             : std::min(count / interruptCheckEvery * interruptCheckEvery + interruptCheckEvery,
                        firstKept);
  return Verdict::call;
}
