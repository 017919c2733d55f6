// host/host.h - the script hook's eight entry points, as the plug-in calls them.
#pragma once
#include <cstdint>

// The hook exports these under C++-decorated names; the import library binds these
// plain names to them (host/ScriptHookV.def). Imported, so a call goes straight through the
// import table.
#ifdef _WIN32
#define HOOK_IMPORT __declspec(dllimport)
#else
#define HOOK_IMPORT
#endif

extern "C" {
using ScriptFunction = void (*)();
using KeyboardHandler = void (*)(std::uint32_t key, std::uint16_t repeats, std::uint8_t scanCode,
                                 std::int32_t isExtended, std::int32_t isWithAlt,
                                 std::int32_t wasDownBefore, std::int32_t isUpNow);

HOOK_IMPORT void scriptRegister(void* module, ScriptFunction script);
HOOK_IMPORT void scriptUnregister(ScriptFunction script);
HOOK_IMPORT void keyboardHandlerRegister(KeyboardHandler handler);
HOOK_IMPORT void keyboardHandlerUnregister(KeyboardHandler handler);
HOOK_IMPORT void scriptWait(std::uint32_t milliseconds); // the script's only yield: 0 = next frame
HOOK_IMPORT void nativeInit(std::uint64_t hash);
HOOK_IMPORT void nativePush64(std::uint64_t slot);
HOOK_IMPORT std::uint64_t* nativeCall();
}
