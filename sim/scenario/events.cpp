// sim/scenario/events.cpp - what each field of a scenario event does to the world, the keyboard
// and quillon.ini, and how it reads in the timeline.
#include "sim/scenario/events.h"

#include <algorithm>
#include <filesystem>

#include "sim/core/user_path.h"
#include "sim/scenario/format.h"

namespace fs = std::filesystem;

namespace {

// Key auto-repeat, as Windows does it by default: a first repeat after half a second, then
// about thirty a second. The plug-in forgets a key 5 s after its last message, so a held key
// has to keep talking.
constexpr double repeatDelayMs = 500.0;
constexpr double repeatEveryMs = 33.0;
constexpr double tapLengthMs = 50.0; // a tap's release follows its press this much later

std::string keyList(const std::vector<std::uint32_t>& codes) {
  std::string list;
  for (std::uint32_t code : codes)
    list += (list.empty() ? "" : "+") + keyName(code);
  return (codes.size() == 1 ? "key " : "keys ") + list;
}

std::string controlList(const std::vector<std::int32_t>& controls) {
  std::string list;
  for (std::int32_t control : controls)
    list += (list.empty() ? "" : "+") + std::to_string(control);
  return (controls.size() == 1 ? "pad control " : "pad controls ") + list;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts)
    text += (text.empty() ? "" : ", ") + part;
  return text;
}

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

std::string EventPlayer::applyVehicleChanges(const ScenarioEvent& e, std::string& error) {
  const bool changes = e.speed || e.cruiseSpeed || e.inAir || e.onAllWheels;
  if (!changes) return {};
  SimVehicle* v = e.vehicle ? world_.findVehicle(*e.vehicle) : world_.playerVehicle();
  if (!v) v = world_.vehicle(world_.lastVehicle);
  if (!v) {
    error = where(e) + "at " + formatSeconds(e.at) +
            " s the player has no vehicle to change; name one with vehicle = \"...\"";
    return {};
  }
  std::vector<std::string> parts;
  if (e.speed) {
    v->speed = *e.speed;
    parts.push_back("speed " + formatKmh(*e.speed) + " km/h");
  }
  if (e.cruiseSpeed) {
    v->cruiseSpeed = *e.cruiseSpeed;
    parts.push_back("cruising speed " + formatKmh(*e.cruiseSpeed) + " km/h");
  }
  if (e.inAir) {
    v->inAir = *e.inAir;
    parts.push_back(*e.inAir ? "in the air" : "on the ground");
  }
  if (e.onAllWheels) {
    v->onAllWheels = *e.onAllWheels;
    parts.push_back(*e.onAllWheels ? "on all wheels" : "not on all wheels");
  }
  return v->name + ": " + joined(parts);
}

bool EventPlayer::applyIni(const ScenarioEvent& e, std::vector<std::string>& said,
                           std::string& error) {
  if (e.ini || e.iniFile) {
    const bool existed = fs::exists("quillon.ini");
    if (!writeRunIni(directory_, e.ini, e.iniFile)) {
      error = where(e) + runIniError(e.iniFile);
      return false;
    }
    // The file's name alone: its full path differs from machine to machine and build to build.
    said.push_back(
        std::string(existed ? "quillon.ini changed" : "quillon.ini created") +
        (e.iniFile ? " (a copy of " + utf8Text(utf8Path(*e.iniFile).filename()) + ")" : ""));
  }
  if (e.removeIni) {
    directory_.removeIni();
    said.push_back("quillon.ini removed");
  }
  return true;
}

void EventPlayer::applyInput(const ScenarioEvent& e, double nowMs, std::vector<std::string>& said) {
  for (std::uint32_t code : e.keysDown)
    sendKey(code, true, nowMs);
  for (std::uint32_t code : e.keysUp)
    sendKey(code, false, nowMs);
  for (std::uint32_t code : e.keysTapped) {
    sendKey(code, true, nowMs);
    pendingUps_.push_back({nowMs + tapLengthMs, code});
  }
  if (!e.keysDown.empty()) said.push_back(keyList(e.keysDown) + " down");
  if (!e.keysUp.empty()) said.push_back(keyList(e.keysUp) + " up");
  if (!e.keysTapped.empty()) said.push_back(keyList(e.keysTapped) + " tapped");
  for (std::int32_t control : e.controlsDown)
    world_.setControl(control, true);
  for (std::int32_t control : e.controlsUp)
    world_.setControl(control, false);
  if (!e.controlsDown.empty()) said.push_back(controlList(e.controlsDown) + " down");
  if (!e.controlsUp.empty()) said.push_back(controlList(e.controlsUp) + " up");
}

void EventPlayer::applyPlayer(const ScenarioEvent& e, std::vector<std::string>& said) {
  if (e.leave) {
    world_.leaveVehicle();
    said.push_back("gets out");
  }
  for (const auto* name : {&e.enter, &e.switchTo})
    if (*name) {
      const SimVehicle* v = world_.findVehicle(**name);
      world_.enterVehicle(v->handle);
      said.push_back(std::string(name == &e.enter ? "gets into " : "switches to ") + v->name +
                     " (" + vehicleKindName(v->kind) + ")");
    }
  if (e.die) {
    world_.playerDead = true;
    said.push_back("player dies");
  }
  if (e.respawn) {
    world_.playerDead = false;
    world_.leaveVehicle();
    said.push_back("player respawns on foot");
  }
}

void EventPlayer::applyDriving(const ScenarioEvent& e, std::vector<std::string>& said) {
  if (e.throttle) {
    world_.throttle = *e.throttle;
    said.push_back(*e.throttle ? "throttle on" : "throttle off");
  }
  if (e.brake) {
    world_.brake = *e.brake;
    said.push_back(*e.brake ? "brakes on" : "brakes off");
  }
  if (e.resolution) {
    world_.screenWidth = e.resolution->first;
    world_.screenHeight = e.resolution->second;
    said.push_back("resolution " + std::to_string(e.resolution->first) + "x" +
                   std::to_string(e.resolution->second));
  }
}

bool EventPlayer::apply(const ScenarioEvent& e, double nowMs, std::string& said,
                        std::string& error) {
  std::vector<std::string> parts;
  if (!applyIni(e, parts, error)) return false;
  applyInput(e, nowMs, parts);
  applyPlayer(e, parts);
  if (std::string changed = applyVehicleChanges(e, error); !changed.empty())
    parts.push_back(changed);
  if (!error.empty()) return false;
  applyDriving(e, parts);
  said = joined(parts);
  return true;
}
