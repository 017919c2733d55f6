// sim/play/input.cpp - SDL key and pad events into keyboard messages, pad controls and world
// changes, each as the scenario event a recording keeps.
#include "sim/play/input.h"

#include <algorithm>

#include "host/keys.h"
#include "sim/scenario/event_kinds.h"
#include "shippedIni.inc"

const std::vector<WorldKey> worldKeys = {
    {SDLK_w, "W", WorldAction::Throttle, "throttle"},
    {SDLK_s, "S", WorldAction::Brake, "brake"},
    {SDLK_f, "F", WorldAction::GetOutOrIn, "get out/in"},
    {SDLK_v, "V", WorldAction::NextVehicle, "next vehicle"},
    {SDLK_SPACE, "Space", WorldAction::Jump, "jump"},
    {SDLK_k, "K", WorldAction::DieOrRespawn, "die/respawn"},
    {SDLK_RIGHT, "\u2192", WorldAction::PadRight, "pad \u2192"},
    {SDLK_RETURN, "Enter", WorldAction::PadA, "pad A"},
    {SDLK_i, "I", WorldAction::Ini, "create/delete quillon.ini"},
    {SDLK_p, "P", WorldAction::Pause, "pause"},
    {SDLK_ESCAPE, "Esc", WorldAction::Quit, "end"},
};

namespace {

const SimVehicle* vehicleOf(const World& world, std::int32_t handle) {
  const auto found = std::find_if(world.vehicles.begin(), world.vehicles.end(),
                                  [&](const SimVehicle& v) { return v.handle == handle; });
  return handle && found != world.vehicles.end() ? &*found : nullptr;
}

const WorldKey* worldKeyOf(SDL_Keycode key) {
  const auto found = std::find_if(worldKeys.begin(), worldKeys.end(),
                                  [&](const WorldKey& k) { return k.key == key; });
  return found == worldKeys.end() ? nullptr : &*found;
}

} // namespace

std::uint32_t virtualKeyOf(const SDL_Keysym& key) {
  if (key.sym >= SDLK_F1 && key.sym <= SDLK_F12) return keyF1 + (key.sym - SDLK_F1);
  if (key.scancode >= SDL_SCANCODE_KP_1 && key.scancode <= SDL_SCANCODE_KP_9)
    return keyNUMPAD1 + (key.scancode - SDL_SCANCODE_KP_1);
  if (key.scancode == SDL_SCANCODE_KP_0) return keyNUMPAD0;
  if (key.sym == SDLK_LSHIFT || key.sym == SDLK_RSHIFT) return keyShift;
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) return 'A' + (key.sym - SDLK_a);
  if (key.sym >= SDLK_0 && key.sym <= SDLK_9) return '0' + (key.sym - SDLK_0);
  return 0;
}

std::int32_t padControlOf(int button) {
  if (button == SDL_CONTROLLER_BUTTON_DPAD_RIGHT) return 190;
  if (button == SDL_CONTROLLER_BUTTON_A) return 191;
  return -1;
}

bool pressesPad(WorldAction action) {
  return action == WorldAction::PadRight || action == WorldAction::PadA;
}

std::string_view shippedIniText() { return {shippedIni, sizeof shippedIni - 1}; }

InputMapper::InputMapper(std::vector<std::string> vehicles, bool iniPresent, IniSource create)
    : vehicles_(std::move(vehicles)), iniPresent_(iniPresent), create_(std::move(create)) {}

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

LiveInput InputMapper::translate(const SDL_Event& event, const World& world) {
  LiveInput input;
  switch (event.type) {
  case SDL_QUIT:
    input.kind = LiveInput::Kind::Quit;
    break;
  case SDL_KEYDOWN:
  case SDL_KEYUP:
    input = key(event.key, world);
    break;
  case SDL_CONTROLLERBUTTONDOWN:
  case SDL_CONTROLLERBUTTONUP:
    padButton(event.cbutton, event.type == SDL_CONTROLLERBUTTONDOWN, input);
    break;
  default:
    break;
  }
  return input;
}

LiveInput InputMapper::key(const SDL_KeyboardEvent& key, const World& world) {
  LiveInput input;
  ScenarioEvent& e = input.event;
  const bool down = key.type == SDL_KEYDOWN;
  const std::uint32_t code = virtualKeyOf(key.keysym);
  const WorldKey* worldKey = worldKeyOf(key.keysym.sym);
  if (down && key.repeat) { // the message only: the world acted on the first press
    if (code) e.keysDown = {code};
    input.recorded = false;
  } else {
    if (worldKey && worldAction(worldKey->action, down, world, e, input)) return input;
    if (code) (down ? e.keysDown : e.keysUp) = {code};
  }
  if (eventDoesSomething(e)) input.kind = LiveInput::Kind::Event;
  return input;
}

// Fills in what a world key changes; true when the key belongs to the window, not the game.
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
    if (down) (world.playerDead ? e.respawn : e.die) = true;
    break;
  case WorldAction::PadRight:
  case WorldAction::PadA: // as the pad would press it; the plug-in hears no key
    (down ? e.controlsDown : e.controlsUp) = {padControlOf(
        action == WorldAction::PadA ? SDL_CONTROLLER_BUTTON_A : SDL_CONTROLLER_BUTTON_DPAD_RIGHT)};
    input.kind = LiveInput::Kind::Event;
    return true;
  case WorldAction::Ini:
    if (!down) break;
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

void InputMapper::padButton(const SDL_ControllerButtonEvent& button, bool down,
                            LiveInput& input) const {
  const std::int32_t control = padControlOf(button.button);
  if (control < 0) return;
  (down ? input.event.controlsDown : input.event.controlsUp) = {control};
  input.kind = LiveInput::Kind::Event;
}
