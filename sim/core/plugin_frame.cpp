// sim/core/plugin_frame.cpp - reads a frame's record from the plug-in's globals and the world.
#include "sim/core/plugin_frame.h"

#include "settings/settings.h"

namespace {

// The macro turns each setting into && a.field == b.field, so this is true only when every setting
// listed in QUILLON_SETTINGS compares equal.
bool sameSettings(const Settings& a, const Settings& b) {
#define QUILLON_SAME_SETTING(key, field, Type, initial) &&a.field == b.field
  return true QUILLON_SETTINGS(QUILLON_SAME_SETTING);
#undef QUILLON_SAME_SETTING
}

} // namespace

// The gauge's two boxes differ only in green; its captions use fonts 0 and 1, uncentred; the
// status line alone is centred, in font 4.
HudPart hudPart(const DrawnRect& rect) {
  // Green 255 is the fill, green 0 the frame, and any other green is Unknown.
  if (rect.green == 255) return HudPart::GaugeFill;
  return rect.green == 0 ? HudPart::GaugeFrame : HudPart::Unknown;
}

HudPart hudPart(const DrawnText& text) {
  if (text.style.centre) return text.style.font == 4 ? HudPart::StatusText : HudPart::Unknown;
  return text.style.font <= 1 && text.style.font >= 0 ? HudPart::GaugeCaption : HudPart::Unknown;
}

PluginFrame readPluginFrame(DrivenHost& host, const PluginState& state) {
  const World& world = host.world();
  PluginFrame f;
  // The frame just run, one behind the host's count.
  f.frame = host.frame() - 1;
  f.tick = host.tickCount();
  if (const SimVehicle* v = world.playerVehicle()) f.speed = v->speed;
  f.boostLevel = *state.boostLevel;
  f.modActive = *state.modActive;
  f.boostSteps = static_cast<int>(world.frame.speedsSet.size());
  // The last fill rect drawn wins; its width, a share of the screen, is scaled to pixels: 0.25 on
  // a 1920-wide screen gives 480.
  for (const DrawnRect& rect : world.frame.rects)
    if (hudPart(rect) == HudPart::GaugeFill)
      f.gaugeFill = rect.width * static_cast<float>(world.screenWidth);
  // Of several status lines, the last non-empty one is kept.
  for (const DrawnText& text : world.frame.texts)
    if (hudPart(text) == HudPart::StatusText && !text.text.empty()) f.statusText = text.text;
  if (!world.frame.feedPosts.empty()) f.banner = world.frame.feedPosts.back();
  f.settingsFileFound = *state.settingsFileFound;
  f.settingsLoaded = *state.settingsLoaded;
  // A new copy only on the first frame or when the plug-in's settings changed, so unchanged frames
  // share one pointer.
  if (!state.settingsRead || !sameSettings(*state.settingsRead, *state.settings))
    state.settingsRead = std::make_shared<const Settings>(*state.settings);
  f.settings = state.settingsRead;
  return f;
}
