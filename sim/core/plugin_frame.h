// sim/core/plugin_frame.h - what one frame of the plug-in came to, read once as the frame ends:
// its globals, the HUD parts it drew and what it did to the player's vehicle.
// Errors: nothing here fails.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sim/core/driven_host.h"
#include "sim/core/plugin_state.h"
#include "sim/core/world.h"

// The parts of the plug-in's HUD, told apart by the style each is drawn with. The banner is a
// feed post, no draw call, so it has no part here.
enum class HudPart : std::uint8_t { GaugeFrame, GaugeFill, GaugeCaption, StatusText, Unknown };

HudPart hudPart(const DrawnRect& rect);
HudPart hudPart(const DrawnText& text);

struct PluginFrame {
  std::uint64_t frame = 0;
  std::uint32_t tick = 0;            // the plug-in's GetTickCount during the frame
  double time = 0.0;                 // seconds since the start; set by whoever keeps the clock
  std::optional<float> speed;        // m/s of the vehicle the player uses; none on foot
  std::optional<float> speedAtStart; // the same as the frame began; set by whoever saw it then
  float boostLevel = 0.0f;
  bool modActive = false;
  int boostSteps = 0;             // SET_VEHICLE_FORWARD_SPEED calls this frame
  std::optional<float> gaugeFill; // fill width in pixels, when the gauge was drawn
  std::string statusText;         // the status line drawn this frame; empty when none
  std::string banner;             // the feed post of this frame, the last of several; or empty
  bool settingsFileFound = false; // quillon.ini was there at this frame's probe
  bool settingsLoaded = false;    // quillon.ini has been read, at this frame or before
  // What the plug-in goes by (its defaults until the file is read), shared with the frames
  // before while it stays the same: a frame's copy costs no allocation, and a file that adds a
  // setting rebuilds only what reads one.
  std::shared_ptr<const Settings> settings;
};

// The frame the host has just run, from the plug-in's globals and what the world saw.
PluginFrame readPluginFrame(DrivenHost& host, const PluginState& state);
