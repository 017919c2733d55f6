// sim/play/messages.h - what the drive and the play page say to each other over the page's
// WebSocket, one JSON text a message: the drive's start, frames, timeline lines, help and
// state to the page; keys, pad buttons, the pad's name and the end from it.
// Errors: a message from the page that cannot be read is one of Kind::Unknown (and ignored).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"
#include "sim/core/plugin_frame.h"
#include "sim/core/world.h"
#include "sim/play/input.h"
#include "sim/scenario/runner.h"

// The help under the panel: the plug-in's controls as its settings have them (the pad by its
// name when the page sees one), then the keys of the world and the page.
std::vector<std::string> helpLines(const Settings& plugin, const std::string& pad);

// "quillon.ini read", "no quillon.ini", ...: the settings file as the plug-in last saw it.
std::string settingsState(const PluginFrame& plugin);

// {"kind":"start",...}: the scenario's name, screen, frame length and the recording's file.
std::string startMessage(const Scenario& start, const std::string& recording, bool watching);
// {"kind":"frame",...}: the frame's state and HUD as the report page has them, the settings
// file, and `seen`: the last input message acted on before the frame ran.
std::string frameMessage(const PluginFrame& sample, const World& world, std::uint64_t seen);
std::string lineMessage(const TimelineEntry& entry); // {"kind":"line","time":..,"text":..}
std::string helpMessage(const std::vector<std::string>& lines);
// {"kind":"state",...}: the drive waits for its page, is paused, or is stopped with a reason
// (a plug-in that could not be loaded), or running.
std::string stateMessage(bool paused, const std::string& stopped = {});
std::string endMessage(const std::string& text); // the drive is over, as the terminal says

struct PageMessage {
  enum class Kind { Unknown, Key, Pad, PadName, End };
  Kind kind = Kind::Unknown;
  std::uint64_t seq = 0; // the page's count of its input messages
  PageKey key;           // Key
  int button = -1;       // Pad: the standard layout's button
  bool down = false;     // Pad
  std::string pad;       // PadName: empty when the pad went
};
PageMessage parsePageMessage(std::string_view text);
