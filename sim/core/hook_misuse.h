// sim/core/hook_misuse.h - a plug-in's misuse of the hook, checked and said alike by both stand-in
// hosts: the Linux one and the stand-in ScriptHookV.dll.
// Errors: each check fails the run through NativeDispatcher::fail and returns false; loadMisuse
// returns the message for the host to fail with (empty when the load was sound).
#pragma once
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
