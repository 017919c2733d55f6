// testkit/world_moves.h - the world driver: turns bytes into a run of the plug-in, with world
// changes, keys and pad controls at arbitrary times and the settings file coming and going.
// Errors: nothing throws; the first broken rule or host error is returned in words, empty when
// there is none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "testkit/plugin_run.h"

struct WorldRunLimits {
  std::uint64_t frames = 3000;       // the run stops once this many frames have run
  std::size_t floodMessages = 10000; // most keyboard messages one move may send
};

using FrameSeen = std::function<void(const PluginRun& run)>;

// Runs the plug-in through the moves the bytes spell and returns the first broken rule, or an
// empty string. onFrame sees the run after every frame.
std::string runWorldInput(const std::uint8_t* data, std::size_t size, WorldRunLimits limits = {},
                          const FrameSeen& onFrame = {});

// What the frame just run did, in a dozen bits, for the fuzzers' feedback: a pass begun, boost
// steps, gauge, status text, banner, effect, sounds, the switch and the reserve in fifths.
std::uint32_t frameCode(const PluginRun& run);
