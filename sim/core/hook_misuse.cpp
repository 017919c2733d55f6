// sim/core/hook_misuse.cpp - the hook's rules for a plug-in and the words for each broken one.
#include "sim/core/hook_misuse.h"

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
  if (scripts == 1 && fromItsOwnModule) return {};
  return pluginPath + " registered no script when loaded";
}
