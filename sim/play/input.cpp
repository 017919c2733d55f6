// sim/play/input.cpp - the page's keys and pad buttons into keyboard messages, pad controls and
// world changes, each as the scenario event a recording keeps.
#include "sim/play/input.h"

#include <algorithm>

#include "host/keys.h"
#include "sim/scenario/event_kinds.h"
#include "shippedIni.inc"

// Each key's first field is compared with what keyNameOf returns. So a letter key matches whatever
// case was typed, and other keys match by their code name.
const std::vector<WorldKey> worldKeys = {
    {"W", "W", WorldAction::Throttle, "throttle"},
    {"S", "S", WorldAction::Brake, "brake"},
    {"F", "F", WorldAction::GetOutOrIn, "get out/in"},
    {"V", "V", WorldAction::NextVehicle, "next vehicle"},
    {"Space", "Space", WorldAction::Jump, "jump"},
    {"K", "K", WorldAction::DieOrRespawn, "die/respawn"},
    {"ArrowRight", "\u2192", WorldAction::PadRight, "pad \u2192"},
    {"Enter", "Enter", WorldAction::PadA, "pad A"},
    {"I", "I", WorldAction::Ini, "create/delete quillon.ini"},
    {"P", "P", WorldAction::Pause, "pause"},
    {"Escape", "Esc", WorldAction::Quit, "end"},
};

namespace {

// A handle of 0 means no vehicle and gives null, even if some vehicle in the list has handle 0.
const SimVehicle* vehicleOf(const World& world, std::int32_t handle) {
  const auto found = std::find_if(world.vehicles.begin(), world.vehicles.end(),
                                  [&](const SimVehicle& v) { return v.handle == handle; });
  return handle && found != world.vehicles.end() ? &*found : nullptr;
}

const WorldKey* worldKeyOf(const std::string& name) {
  const auto found = std::find_if(worldKeys.begin(), worldKeys.end(),
                                  [&](const WorldKey& k) { return name == k.name; });
  return found == worldKeys.end() ? nullptr : &*found;
}

// "F5" -> 5 for names of the form PREFIX + a number in [low, high]; -1 otherwise.
int numberAfter(const std::string& name, std::string_view prefix, int low, int high) {
  if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 2)
    return -1;
  int number = 0;
  for (char c : name.substr(prefix.size())) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number >= low && number <= high ? number : -1;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

// A single Latin letter is uppercased by clearing bit 0x20, so "w" becomes "W". Other keys are
// named by their code, such as "ArrowRight" or "Numpad3".
std::string keyNameOf(const PageKey& key) {
  if (key.key.size() == 1 && isLetter(key.key[0]))
    return std::string(1, static_cast<char>(key.key[0] & ~0x20));
  if (key.code.size() == 4 && key.code.starts_with("Key") && isLetter(key.code[3]))
    return key.code.substr(3); // a layout without Latin letters
  return key.code;
}

std::uint32_t virtualKeyOf(const PageKey& key) {
  const std::string name = keyNameOf(key);
  // F1..F12 and Numpad0..9 map to consecutive codes. The number-row digits and letters use their
  // ASCII codes. A key that matches none of these gives 0, and no key message is sent for it.
  if (const int f = numberAfter(name, "F", 1, 12); f > 0) return keyF1 + (f - 1);
  if (const int n = numberAfter(name, "Numpad", 0, 9); n >= 0) return keyNUMPAD0 + n;
  if (const int d = numberAfter(name, "Digit", 0, 9); d >= 0) return '0' + d;
  if (name == "ShiftLeft" || name == "ShiftRight") return keyShift;
  if (name.size() == 1 && isLetter(name[0])) return static_cast<std::uint32_t>(name[0]);
  return 0;
}

std::int32_t padControlOf(int button) {
  if (button == padButtonRight) return 190;
  if (button == padButtonA) return 191;
  // Any other button gives -1, which callers treat as no control.
  return -1;
}

bool pressesPad(WorldAction action) {
  return action == WorldAction::PadRight || action == WorldAction::PadA;
}

// The -1 drops the terminating null of the included character array.
std::string_view shippedIniText() { return {shippedIni, sizeof shippedIni - 1}; }

InputMapper::InputMapper(std::vector<std::string> vehicles, bool iniPresent, IniSource create)
    : vehicles_(std::move(vehicles)), iniPresent_(iniPresent), create_(std::move(create)) {}

// The ini to create comes from the scenario's own ini, or else from the first event that carries
// ini text or a file, or else from the shipped ini. The file starts out present only when the
// scenario itself gives one.
InputMapper InputMapper::forWorld(const Scenario& start) {
  std::vector<std::string> vehicles;
  for (const VehicleSetup& v : start.vehicles)
    vehicles.push_back(v.name);
  IniSource create{start.ini, start.iniFile};
  for (const ScenarioEvent& e : start.events)
    if (!create.text && !create.file) create = {e.ini, e.iniFile};
  if (!create.text && !create.file) create.text = std::string(shippedIniText());
  return {std::move(vehicles), start.ini || start.iniFile, std::move(create)};
}

// A world key and its key message can land in the same event. For example, W down sets throttle
// and also sends W as a key down. The input is marked as an Event only when the result changes
// something.
LiveInput InputMapper::key(const PageKey& key, const World& world) {
  LiveInput input;
  ScenarioEvent& e = input.event;
  const std::uint32_t code = virtualKeyOf(key);
  const WorldKey* worldKey = worldKeyOf(keyNameOf(key));
  // On a repeat, world actions are not run again, and the repeat is not recorded. A page key such
  // as Escape has code 0, so its repeat produces nothing.
  if (key.down && key.repeat) { // the message only: the world acted on the first press
    if (code) e.keysDown = {code};
    input.recorded = false;
  } else {
    // Keys that belong to the page return here, so the game never hears them.
    if (worldKey && worldAction(worldKey->action, key.down, world, e, input)) return input;
    if (code) (key.down ? e.keysDown : e.keysUp) = {code};
  }
  if (eventDoesSomething(e)) input.kind = LiveInput::Kind::Event;
  return input;
}

// Fills in what a world key changes; true when the key belongs to the page, not the game.
bool InputMapper::worldAction(WorldAction action, bool down, const World& world, ScenarioEvent& e,
                              LiveInput& input) {
  const SimVehicle* using_ = vehicleOf(world, world.usingVehicle);
  switch (action) {
  case WorldAction::Throttle:
    e.throttle = down;
    break;
  case WorldAction::Brake:
    e.brake = down;
    break;
  case WorldAction::GetOutOrIn:
    // Getting out or in acts only on the press and only while the player is alive. Getting in
    // targets the last vehicle used, if it still exists.
    if (!down || world.playerDead) break;
    if (using_) {
      e.leave = true;
    } else if (const SimVehicle* last = vehicleOf(world, world.lastVehicle)) {
      e.enter = last->name;
    }
    break;
  case WorldAction::NextVehicle:
    if (down && !world.playerDead) nextVehicle(world, e);
    break;
  case WorldAction::Jump:
    // The vehicle that jumped is remembered. That way the release lands that same vehicle, even if
    // the player has changed vehicles since.
    if (down && using_ && !using_->inAir) {
      e.vehicle = jumped_ = using_->name;
      e.inAir = true;
      e.onAllWheels = false;
    } else if (!down && !jumped_.empty()) { // lands where it left the ground
      e.vehicle = jumped_;
      e.inAir = false;
      e.onAllWheels = true;
      jumped_.clear();
    }
    break;
  case WorldAction::DieOrRespawn:
    // A press kills a living player and respawns a dead one.
    if (down) (world.playerDead ? e.respawn : e.die) = true;
    break;
  case WorldAction::PadRight:
  case WorldAction::PadA: // as the pad would press it; the plug-in hears no key
    (down ? e.controlsDown : e.controlsUp) = {
        padControlOf(action == WorldAction::PadA ? padButtonA : padButtonRight)};
    input.kind = LiveInput::Kind::Event;
    return true;
  case WorldAction::Ini:
    if (!down) break;
    // Presence is tracked here, not read from the world. Each press flips it, so the presses
    // alternate between delete and create.
    if (iniPresent_) {
      e.removeIni = true;
    } else {
      e.ini = create_.text;
      e.iniFile = create_.file;
    }
    iniPresent_ = !iniPresent_;
    break;
  case WorldAction::Pause:
  case WorldAction::Quit:
    // Pause and Quit also return true on release, so releasing them produces no event.
    if (down)
      input.kind = action == WorldAction::Pause ? LiveInput::Kind::Pause : LiveInput::Kind::Quit;
    return true;
  }
  return false;
}

// The vehicle after the one in use (or the last one) in the world's list, round to the first.
bool InputMapper::nextVehicle(const World& world, ScenarioEvent& e) const {
  if (vehicles_.empty()) return false;
  const std::int32_t current = world.usingVehicle ? world.usingVehicle : world.lastVehicle;
  const SimVehicle* from = vehicleOf(world, current);
  const auto at =
      from ? std::find(vehicles_.begin(), vehicles_.end(), from->name) : vehicles_.end();
  const std::string& next =
      at == vehicles_.end() || at + 1 == vehicles_.end() ? vehicles_.front() : *(at + 1);
  if (world.usingVehicle && next == from->name) return false; // the only vehicle
  e.switchTo = next;
  return true;
}

// Unknown buttons give the default input, which has no event kind set.
LiveInput InputMapper::padButton(int button, bool down) const {
  LiveInput input;
  const std::int32_t control = padControlOf(button);
  if (control < 0) return input;
  (down ? input.event.controlsDown : input.event.controlsUp) = {control};
  input.kind = LiveInput::Kind::Event;
  return input;
}
