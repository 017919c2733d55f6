// sim/core/plugin_state.cpp - looks up every global the plug-in's state is made of.
#include "sim/core/plugin_state.h"

#include <type_traits>

#include "boost/boost.h"
#include "hud/hud.h"
#include "plugin/state.h"
#include "settings/settings.h"

// The types above are the plug-in's own, or the build fails here.
#define QUILLON_SAME_TYPE(type, name, symbol)                                                      \
  static_assert(std::is_same_v<std::remove_extent_t<decltype(::name)>, type>, #name);
QUILLON_PLUGIN_GLOBALS(QUILLON_SAME_TYPE)
#undef QUILLON_SAME_TYPE

PluginState findPluginState(const SymbolLookup& lookup) {
  PluginState state;
#define QUILLON_FIND(type, name, symbol)                                                           \
  state.name = static_cast<type*>(lookup(symbol));                                                 \
  if (!state.name && state.found()) state.missing = #name;
  QUILLON_PLUGIN_GLOBALS(QUILLON_FIND)
#undef QUILLON_FIND
  return state;
}
