// testkit/frame_rules.cpp - the per-frame rules: reserve, speed changes, drawing, banners.
#include "testkit/frame_rules.h"

#include <bit>
#include <cmath>
#include <optional>

#include "host/slots.h"
#include "settings/settings.h"
#include "testkit/texts.h"

namespace {

// Compares bit patterns, so 0 and -0 differ and a set speed must equal the expected one exactly;
// any two NaNs count as equal even when their bits differ.
bool sameFloat(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

// With the switch off only the deactivated text is a valid banner; with it on, either activated
// text is.
bool isBannerFor(const std::string& text, bool active) {
  if (!active) return text == deactivatedBanner;
  return text == activatedBannerWithW || text == activatedBannerShift;
}

// At most two speed changes a frame, each 1.02 times a speed read since the previous change.
std::string brokenSpeedRule(const std::vector<CallRecord>& calls) {
  int speedSets = 0;
  // The entity and speed of the latest GET_ENTITY_SPEED; it is reset after each speed change, so
  // every change needs its own read.
  std::optional<std::pair<std::int32_t, float>> lastRead;
  for (const CallRecord& call : calls) {
    if (call.native->id == Native::GET_ENTITY_SPEED) {
      lastRead = {fromSlot<std::int32_t>(call.args[0]), fromSlot<float>(call.result)};
    } else if (call.native->id == Native::SET_VEHICLE_FORWARD_SPEED) {
      if (++speedSets > 2) return "more than two SET_VEHICLE_FORWARD_SPEED in one frame";
      if (!lastRead) return "SET_VEHICLE_FORWARD_SPEED without a fresh GET_ENTITY_SPEED before it";
      // Worked in float as read times 0.02 plus read; a read of 20 expects about 20.4, and the
      // bitwise comparison means the set value must match this float expression exactly.
      const float expected = lastRead->second * 0.02f + lastRead->second;
      const float set = fromSlot<float>(call.args[1]);
      if (fromSlot<std::int32_t>(call.args[0]) != lastRead->first || !sameFloat(set, expected))
        return "SET_VEHICLE_FORWARD_SPEED(" + std::to_string(fromSlot<std::int32_t>(call.args[0])) +
               ", " + std::to_string(set) + ") after reading " + std::to_string(lastRead->second) +
               " from " + std::to_string(lastRead->first);
      // Cleared so a second change in the frame cannot reuse this read.
      lastRead.reset();
    }
  }
  return {};
}

// The world holds still during a frame, so its player is as dead now as when the frame began.
std::string brokenDrawingRule(const FrameOutput& out, bool playerDead) {
  // Whatever the player's state, the only non-empty text allowed is the missing-file message.
  for (const DrawnText& text : out.texts)
    if (!text.text.empty() && text.text != missingFileMessage)
      return "unexpected text drawn: \"" + text.text + "\"";
  for (const DrawnRect& rect : out.rects)
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
        !std::isfinite(rect.height))
      return "rectangle drawn with a coordinate that is not finite";
  // The checks below hold only for a dead player: no gauge, effects, sounds or speed changes, and
  // no text but the missing-file message.
  if (!playerDead) return {};
  if (!out.rects.empty()) return "gauge drawn for a dead player";
  if (!out.effects.empty() || !out.sounds.empty()) return "boost effects for a dead player";
  if (!out.speedsSet.empty()) return "speed changed for a dead player";
  for (const DrawnText& text : out.texts)
    if (text.text != missingFileMessage) return "text drawn for a dead player";
  return {};
}

} // namespace

std::string brokenFrameRule(const PluginState& state, const World& world,
                            const std::vector<CallRecord>& calls, bool wasActive) {
  const float level = *state.boostLevel;
  // With infiniteNitro the level is unbounded; the negated range test also rejects NaN.
  if (!state.settings->infiniteNitro && !(level >= 0.0f && level <= 100.0f))
    return "boostLevel " + std::to_string(level) + " outside 0 to 100";
  // The rules run in a fixed order and the first broken one is returned, so speed problems are
  // reported ahead of drawing and banner problems.
  if (std::string broken = brokenSpeedRule(calls); !broken.empty()) return broken;
  if (std::string broken = brokenDrawingRule(world.frame, world.playerDead); !broken.empty())
    return broken;
  const bool active = *state.modActive;
  const std::vector<std::string>& posts = world.frame.feedPosts;
  if (posts.size() > 1) return "more than one banner posted in a frame";
  if (!posts.empty() && !isBannerFor(posts[0], active))
    return "banner \"" + posts[0] + "\" while modActive is " + (active ? "true" : "false");
  // A change of the switch in either direction must come with its banner in the same frame.
  if (active != wasActive && posts.empty()) return "modActive changed without a banner";
  // A pass boosts before its toggle, so a boost needs the switch on as the frame began.
  if (!world.frame.speedsSet.empty() && !wasActive) return "boosted while off";
  return {};
}
