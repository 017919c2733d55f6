// host/host.h - the script hook's eight entry points, as the plug-in calls them.
#pragma once
#include <cstdint>

// The hook exports these under C++-decorated names; the import library binds these
// plain names to them (host/ScriptHookV.def).
extern "C" {
using ScriptFunction = void (*)();
using KeyboardHandler = void (*)(std::uint32_t key, std::uint16_t repeats, std::uint8_t scanCode,
                                 std::int32_t isExtended, std::int32_t isWithAlt,
                                 std::int32_t wasDownBefore, std::int32_t isUpNow);

void scriptRegister(void* module, ScriptFunction script);
void scriptUnregister(ScriptFunction script);
void keyboardHandlerRegister(KeyboardHandler handler);
void keyboardHandlerUnregister(KeyboardHandler handler);
void scriptWait(std::uint32_t milliseconds); // the script's only yield: 0 = next frame
void nativeInit(std::uint64_t hash);
void nativePush64(std::uint64_t slot);
std::uint64_t* nativeCall();
}
