// testkit/plugin_run.cpp - loads the plug-in, runs frames and checks the rules that must hold in
// every frame, whatever the world and the keyboard do.
#include "testkit/plugin_run.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <optional>

#include "host/slots.h"
#include "testkit/texts.h"

namespace fs = std::filesystem;

namespace {

bool sameFloat(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

bool isBannerFor(const std::string& text, bool active) {
  if (!active) return text == deactivatedBanner;
  return text == activatedBannerWithW || text == activatedBannerShift;
}

// At most two speed changes a frame, each 1.02 times a speed read since the previous change.
std::string brokenSpeedRule(const std::vector<CallRecord>& calls) {
  int speedSets = 0;
  std::optional<std::pair<std::int32_t, float>> lastRead;
  for (const CallRecord& call : calls) {
    if (call.native->id == Native::GET_ENTITY_SPEED) {
      lastRead = {fromSlot<std::int32_t>(call.args[0]), fromSlot<float>(call.result)};
    } else if (call.native->id == Native::SET_VEHICLE_FORWARD_SPEED) {
      if (++speedSets > 2) return "more than two SET_VEHICLE_FORWARD_SPEED in one frame";
      if (!lastRead) return "SET_VEHICLE_FORWARD_SPEED without a fresh GET_ENTITY_SPEED before it";
      const float expected = lastRead->second * 0.02f + lastRead->second;
      const float set = fromSlot<float>(call.args[1]);
      if (fromSlot<std::int32_t>(call.args[0]) != lastRead->first || !sameFloat(set, expected))
        return "SET_VEHICLE_FORWARD_SPEED(" + std::to_string(fromSlot<std::int32_t>(call.args[0])) +
               ", " + std::to_string(set) + ") after reading " + std::to_string(lastRead->second) +
               " from " + std::to_string(lastRead->first);
      lastRead.reset();
    }
  }
  return {};
}

std::string brokenDrawingRule(const FrameOutput& out, bool playerDead) {
  for (const DrawnText& text : out.texts)
    if (!text.text.empty() && text.text != missingFileMessage)
      return "unexpected text drawn: \"" + text.text + "\"";
  for (const DrawnRect& rect : out.rects)
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
        !std::isfinite(rect.height))
      return "rectangle drawn with a coordinate that is not finite";
  if (!playerDead) return {};
  if (!out.rects.empty()) return "gauge drawn for a dead player";
  if (!out.effects.empty() || !out.sounds.empty()) return "boost effects for a dead player";
  if (!out.speedsSet.empty()) return "speed changed for a dead player";
  for (const DrawnText& text : out.texts)
    if (text.text != missingFileMessage) return "text drawn for a dead player";
  return {};
}

} // namespace

std::uint32_t FrameFacts::code() const {
  return passStarted | std::min(boostSteps, 3) << 1 | gaugeDrawn << 3 | statusDrawn << 4 |
         bannerPosted << 5 | effectStarted << 6 | std::min(sounds, 3) << 7 | modActive << 9 |
         std::clamp(reserveBand, 0, 5) << 10;
}

PluginRun::PluginRun(HostOptions options, std::string pluginPath)
    : options(options), pluginPath_(fs::absolute(pluginPath).string()) {}

PluginRun::~PluginRun() = default;

bool PluginRun::fail(std::string what) {
  if (problem_.empty())
    problem_ = "frame " + std::to_string(framesRun_) + " (tick " +
               std::to_string(host_ ? host_->tickCount() : 0) + "): " + std::move(what);
  return false;
}

bool PluginRun::load() {
  unload();
  if (!dir.error().empty()) return fail(dir.error());
  host_ = std::make_unique<StandInHost>(world, options);
  host_->natives().logging = true; // the checks read every call
  if (!host_->load(pluginPath_)) return fail(host_->error());
  state_ = host_->pluginState();
  if (!state_.found()) return fail("the plug-in has no global " + state_.missing);
  return true;
}

void PluginRun::unload() {
  host_.reset();
  state_ = {};
}

void PluginRun::restart() {
  unload();
  world = World();
  dir.clear();
  facts_ = {};
  framesRun_ = passes_ = 0;
  problem_.clear();
}

void PluginRun::tap(std::uint32_t key) {
  sendKey(key, true);
  sendKey(key, false);
}

bool PluginRun::frame() {
  if (!problem_.empty()) return false;
  const bool playerDead = world.playerDead; // the world holds still during the frame
  const bool wasActive = modActive();
  host_->natives().log.clear();
  if (!host_->runFrame()) return fail(host_->error());
  ++framesRun_;
  const std::vector<CallRecord>& calls = host_->natives().log;
  const FrameOutput& out = world.frame;
  facts_ = {.passStarted = !calls.empty() && calls.front().native->id == Native::PLAYER_PED_ID,
            .boostSteps = static_cast<int>(out.speedsSet.size()),
            .gaugeDrawn = !out.rects.empty(),
            .statusDrawn = !out.texts.empty() && out.texts.back().text == missingFileMessage,
            .bannerPosted = !out.feedPosts.empty(),
            .effectStarted = !out.effects.empty(),
            .sounds = static_cast<int>(out.sounds.size()),
            .modActive = modActive(),
            .reserveBand = static_cast<int>(boostLevel() / 20.0f)};
  passes_ += facts_.passStarted;
  if (!checkRules) return true;
  const std::string broken = brokenRule(playerDead, wasActive);
  return broken.empty() || fail(broken);
}

bool PluginRun::frames(std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i)
    if (!frame()) return false;
  return true;
}

std::string PluginRun::brokenRule(bool playerDead, bool wasActive) {
  const float level = boostLevel();
  if (!settings().infiniteNitro && !(level >= 0.0f && level <= 100.0f))
    return "boostLevel " + std::to_string(level) + " outside 0 to 100";
  if (std::string broken = brokenSpeedRule(host_->natives().log); !broken.empty()) return broken;
  if (std::string broken = brokenDrawingRule(world.frame, playerDead); !broken.empty())
    return broken;
  const std::vector<std::string>& posts = world.frame.feedPosts;
  if (posts.size() > 1) return "more than one banner posted in a frame";
  if (!posts.empty() && !isBannerFor(posts[0], modActive()))
    return "banner \"" + posts[0] + "\" while modActive is " + (modActive() ? "true" : "false");
  if (modActive() != wasActive && posts.empty()) return "modActive changed without a banner";
  return {};
}

std::vector<std::string> PluginRun::lastFrameCalls() const {
  std::vector<std::string> names;
  for (const CallRecord& call : host_->natives().log)
    if (call.frame + 1 == host_->frame()) names.emplace_back(call.native->name);
  return names;
}

std::string floatArgument(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.5g", value);
  return std::string(text) == "-0" ? "0" : text;
}

std::vector<std::string> PluginRun::lastFrameCallsWithArguments() const {
  std::vector<std::string> calls;
  for (const CallRecord& call : host_->natives().log) {
    if (call.frame + 1 != host_->frame()) continue;
    const NativeInfo& native = *call.native;
    std::string text = std::string(native.name) + '(';
    std::size_t strings = 0;
    for (int i = 0; i < native.argCount(); ++i) {
      if (i) text += ", ";
      switch (native.args[i]) {
      case 'f':
        text += floatArgument(fromSlot<float>(call.args[i]));
        break;
      case 'b':
        text += fromSlot<bool>(call.args[i]) ? "true" : "false";
        break;
      case 's':
        text += call.args[i] ? '"' + call.texts[strings++] + '"' : "null";
        break;
      case 'p':
        text += '&';
        break;
      default:
        text += std::to_string(fromSlot<std::int32_t>(call.args[i]));
      }
    }
    calls.push_back(text + ')');
  }
  return calls;
}

float PluginRun::gaugeFillPixels() const {
  for (auto rect = world.frame.rects.rbegin(); rect != world.frame.rects.rend(); ++rect)
    if (rect->green == 255) return rect->width * static_cast<float>(world.screenWidth);
  return -1.0f;
}
