// testkit/plugin_run.cpp - loads the plug-in, runs frames, reads each frame's record and checks
// it against the per-frame rules.
#include "testkit/plugin_run.h"

#include <cstdio>

#include "host/slots.h"
#include "testkit/frame_rules.h"

namespace fs = std::filesystem;

PluginRun::PluginRun(HostOptions options, std::string pluginPath)
    : options(options), pluginPath_(fs::absolute(pluginPath).string()) {}

PluginRun::~PluginRun() = default;

// Keeps only the first problem, stamped with the frames run so far and the host's tick (0 when no
// host exists); always returns false so callers can return it directly.
bool PluginRun::fail(std::string what) {
  if (problem_.empty())
    problem_ = "frame " + std::to_string(framesRun_) + " (tick " +
               std::to_string(host_ ? host_->tickCount() : 0) + "): " + std::move(what);
  return false;
}

// Unloads first, so calling it again replaces the host; a directory error stops the load before
// any host is made.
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

// Unlike unload, this also gives a fresh world and directory, zeroes the counters and clears the
// problem, so frame() runs again.
void PluginRun::restart() {
  unload();
  world = World();
  dir.clear();
  frame_ = {};
  passStarted_ = false;
  framesRun_ = passes_ = 0;
  problem_.clear();
}

void PluginRun::tap(std::uint32_t key) {
  sendKey(key, true);
  sendKey(key, false);
}

// Refuses once any problem is kept; wasActive is taken before the frame because the rules judge
// against the switch as the frame began.
bool PluginRun::frame() {
  if (!problem_.empty()) return false;
  const bool wasActive = modActive();
  host_->natives().log.clear();
  if (!host_->runFrame()) return fail(host_->error());
  ++framesRun_;
  const std::vector<CallRecord>& calls = host_->natives().log;
  // A frame counts as a pass when its first native call is PLAYER_PED_ID; a frame with no calls is
  // not one.
  passStarted_ = !calls.empty() && calls.front().native->id == Native::PLAYER_PED_ID;
  passes_ += passStarted_;
  frame_ = readPluginFrame(*host_, state_);
  // With checkRules off the frame record is still read, but the rules are skipped.
  if (!checkRules) return true;
  const std::string broken = brokenFrameRule(state_, world, calls, wasActive);
  return broken.empty() || fail(broken);
}

bool PluginRun::frames(std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i)
    if (!frame()) return false;
  return true;
}

std::vector<std::string> PluginRun::lastFrameCalls() const {
  std::vector<std::string> names;
  // Keeps only calls stamped one below the host's current frame number, that is, the frame just
  // run.
  for (const CallRecord& call : host_->natives().log)
    if (call.frame + 1 == host_->frame()) names.emplace_back(call.native->name);
  return names;
}

std::string floatArgument(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.5g", value);
  // Five significant digits, so 0.333333 gives "0.33333"; negative zero prints as "0".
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
        // String arguments take their texts in order; a null slot prints null and takes no text.
        text += call.args[i] ? '"' + call.texts[strings++] + '"' : "null";
        break;
      // Pointer arguments print only the ampersand, never the address.
      case 'p':
        text += '&';
        break;
      default:
        // Every other argument type code prints as a 32-bit integer.
        text += std::to_string(fromSlot<std::int32_t>(call.args[i]));
      }
    }
    calls.push_back(text + ')');
  }
  return calls;
}
