// testkit/frame_rules.h - the rules the plug-in keeps in every frame, whatever the world and the
// keyboard do: checked by the test harness and by the Windows stress run alike.
// Errors: nothing here fails; a broken rule is returned in words.
#pragma once
#include <string>
#include <vector>

#include "sim/core/dispatch.h"
#include "sim/core/plugin_state.h"
#include "sim/core/world.h"

// The first rule the frame just run broke, in words; empty when it kept them all. wasActive is
// the switch as the frame began; calls are the frame's native calls, which the speed rule reads
// (with no call log that rule cannot be checked).
std::string brokenFrameRule(const PluginState& state, const World& world,
                            const std::vector<CallRecord>& calls, bool wasActive);
