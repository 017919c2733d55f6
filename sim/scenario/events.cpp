// sim/scenario/events.cpp - the keyboard as a scenario's events press it: held keys repeat, taps
// let go, releases are told to the runner.
#include "sim/scenario/events.h"

#include <algorithm>

#include "sim/core/user_path.h"

namespace {

// Key auto-repeat, as Windows does it by default: a first repeat after half a second, then
// about thirty a second. The plug-in forgets a key 5 s after its last message, so a held key
// has to keep talking.
constexpr double repeatDelayMs = 500.0;
constexpr double repeatEveryMs = 33.0;
constexpr double tapLengthMs = 50.0; // a tap's release follows its press this much later

} // namespace

bool writeRunIni(TempDir& directory, const std::optional<std::string>& text,
                 const std::optional<std::string>& file) {
  return file ? directory.copyIni(utf8Path(*file)) : directory.writeIni(*text);
}

std::string runIniError(const std::optional<std::string>& file) {
  return file ? "cannot copy " + *file + " to quillon.ini in the run's directory"
              : "cannot write quillon.ini in the run's directory";
}

void EventPlayer::sendKey(std::uint32_t code, bool down, double nowMs) {
  host_.sendKey(code, down);
  const auto held = std::find_if(heldKeys_.begin(), heldKeys_.end(),
                                 [&](const auto& entry) { return entry.first == code; });
  if (down && held == heldKeys_.end()) heldKeys_.push_back({code, nowMs + repeatDelayMs});
  if (!down && held != heldKeys_.end()) heldKeys_.erase(held);
  if (!down) released_.push_back(code);
}

bool EventPlayer::isHeld(std::uint32_t code) const {
  return std::any_of(heldKeys_.begin(), heldKeys_.end(),
                     [&](const auto& entry) { return entry.first == code; });
}

void EventPlayer::deliverKeysDue(double nowMs) {
  for (auto it = pendingUps_.begin(); it != pendingUps_.end();) {
    if (it->first > nowMs + 1e-6) {
      ++it;
      continue;
    }
    sendKey(it->second, false, nowMs);
    it = pendingUps_.erase(it);
  }
  for (auto& [code, nextRepeat] : heldKeys_) {
    if (nextRepeat > nowMs + 1e-6) continue;
    host_.sendKey(code, true); // one message carries all repeats due since the last frame
    while (nextRepeat <= nowMs + 1e-6)
      nextRepeat += repeatEveryMs;
  }
}

void EventPlayer::tapKey(std::uint32_t code, double nowMs) {
  sendKey(code, true, nowMs);
  pendingUps_.push_back({nowMs + tapLengthMs, code});
}
