// sim/core/plugin_state.h - the plug-in's globals that tools read and tests set, found by name in
// a loaded plug-in.
// Errors: a global the plug-in lacks is named in PluginState::missing; found() is false then.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "plugin/keyboard.h"

struct Settings; // settings/settings.h, for those who read its fields

// The address of a global of the loaded plug-in by its symbol name, null when it has none: dlsym
// on the loaded quillon.so; for quillon.asi, which exports nothing, the symbol addresses the
// linker wrote beside it.
using SymbolLookup = std::function<void*(const char* name)>;

// Each global once: its type in the plug-in, its name, and its symbol, in the order they are
// looked up. std::string carries the C++ library's ABI tag in its symbol.
#define QUILLON_PLUGIN_GLOBALS(X)                                                                  \
  X(float, boostLevel, "boostLevel")                                                               \
  X(bool, modActive, "modActive")                                                                  \
  X(Settings, settings, "settings")                                                                \
  X(bool, settingsFileFound, "settingsFileFound")                                                  \
  X(bool, settingsLoaded, "settingsLoaded")                                                        \
  X(std::string, statusText, "_Z10statusTextB5cxx11")                                              \
  X(std::int32_t, refillFrameCounter, "refillFrameCounter")                                        \
  X(KeyState, keyStates, "keyStates") /* the first of the table's entries */

// Pointers into the plug-in's own memory, valid while it stays loaded.
struct PluginState {
#define QUILLON_POINTER(type, name, symbol) type* name = nullptr;
  QUILLON_PLUGIN_GLOBALS(QUILLON_POINTER)
#undef QUILLON_POINTER
  std::string missing; // the first global the lookup did not find; empty when all were found
  // The settings as the latest frame read them, shared by the frames while they stay the same.
  mutable std::shared_ptr<const Settings> settingsRead;

  bool found() const { return missing.empty(); }
};

PluginState findPluginState(const SymbolLookup& lookup);
