// sim/core/world.cpp - answers natives from the world's state and records what was drawn.
#include "sim/core/world.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

const char* const kindNames[] = {"car", "bike", "plane", "heli", "boat", "train"};

std::int32_t intArg(std::uint64_t slot) { return static_cast<std::int32_t>(slot & 0xFFFFFFFFu); }
bool boolArg(std::uint64_t slot) { return (slot & 0xFFFFFFFFu) != 0; }
float floatArg(std::uint64_t slot) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(slot & 0xFFFFFFFFu));
}
const char* textArg(std::uint64_t slot) {
  const char* text = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(slot));
  return text ? text : "";
}
void writeIntArg(std::uint64_t slot, std::int32_t value) {
  if (auto* out = reinterpret_cast<std::int32_t*>(static_cast<std::uintptr_t>(slot)))
    std::memcpy(out, &value, sizeof value);
}

std::uint64_t intResult(std::int32_t value) { return static_cast<std::uint32_t>(value); }
std::uint64_t boolResult(bool value) { return value ? 1 : 0; }
std::uint64_t floatResult(float value) { return std::bit_cast<std::uint32_t>(value); }

} // namespace

const char* vehicleKindName(VehicleKind kind) { return kindNames[static_cast<int>(kind)]; }

bool parseVehicleKind(std::string_view name, VehicleKind& kind) {
  for (int i = 0; i < 6; ++i)
    if (name == kindNames[i]) {
      kind = static_cast<VehicleKind>(i);
      return true;
    }
  return false;
}

void FrameOutput::clear() {
  texts.clear();
  rects.clear();
  feedPosts.clear();
  effects.clear();
  sounds.clear();
  disabledControls.clear();
  speedsSet.clear();
}

SimVehicle* World::vehicle(std::int32_t handle) {
  if (handle == 0) return nullptr;
  for (SimVehicle& v : vehicles)
    if (v.handle == handle) return &v;
  return nullptr;
}

SimVehicle* World::findVehicle(std::string_view name) {
  for (SimVehicle& v : vehicles)
    if (v.name == name) return &v;
  return nullptr;
}

std::int32_t World::addVehicle(SimVehicle added) {
  std::int32_t handle = 256; // game handles are large numbers, never the player's
  for (const SimVehicle& v : vehicles)
    handle = std::max(handle, v.handle + 1);
  added.handle = handle;
  vehicles.push_back(std::move(added));
  return handle;
}

void World::enterVehicle(std::int32_t handle) {
  usingVehicle = handle;
  lastVehicle = handle;
}

void World::leaveVehicle() { usingVehicle = 0; }

void World::setControl(std::int32_t control, bool held) {
  const auto at = std::find(controlsHeld.begin(), controlsHeld.end(), control);
  if (held && at == controlsHeld.end()) controlsHeld.push_back(control);
  if (!held && at != controlsHeld.end()) controlsHeld.erase(at);
}

bool World::isControlHeld(std::int32_t control) const {
  return std::find(controlsHeld.begin(), controlsHeld.end(), control) != controlsHeld.end();
}

void World::beginFrame() { frame.clear(); }

void World::stepPhysics(double seconds) {
  SimVehicle* v = playerVehicle();
  if (!v || v->inAir || !std::isfinite(v->speed)) return;
  if (brake) { // brakes take 8 m/s^2 off, whatever the throttle does
    v->speed = static_cast<float>(std::max(0.0, v->speed - 8.0 * seconds));
    return;
  }
  if (throttle) { // pulls toward cruising speed at up to 4 m/s^2, never slows a faster car
    if (v->speed < v->cruiseSpeed)
      v->speed = static_cast<float>(std::min<double>(v->cruiseSpeed, v->speed + 4.0 * seconds));
  } else { // coasting loses 1.5 m/s^2
    v->speed = static_cast<float>(std::max(0.0, v->speed - 1.5 * seconds));
  }
}

bool World::isPlayerIn(std::int32_t ped, VehicleKind kind) {
  const SimVehicle* v = ped == playerPed && playerExists ? playerVehicle() : nullptr;
  return v && v->kind == kind;
}

std::uint64_t World::answer(Native id, const std::uint64_t* args) {
  switch (id) {
  case Native::PLAYER_PED_ID:
    return intResult(playerPed);
  case Native::GET_VEHICLE_PED_IS_USING:
    return intResult(intArg(args[0]) == playerPed && playerExists ? usingVehicle : 0);
  case Native::GET_PLAYERS_LAST_VEHICLE:
    return intResult(lastVehicle);
  case Native::DOES_ENTITY_EXIST: {
    const std::int32_t entity = intArg(args[0]);
    if (entity == playerPed) return boolResult(playerExists);
    const SimVehicle* v = vehicle(entity);
    return boolResult(v && v->exists);
  }
  case Native::IS_PLAYER_DEAD:
    return boolResult(intArg(args[0]) == playerPed && playerDead);
  case Native::IS_ENTITY_DEAD:
    return boolResult(intArg(args[0]) == playerPed && playerDead);
  case Native::IS_PED_IN_VEHICLE:
    return boolResult(intArg(args[0]) == playerPed && playerExists && usingVehicle != 0 &&
                      usingVehicle == intArg(args[1]));
  case Native::IS_PED_IN_ANY_PLANE:
    return boolResult(isPlayerIn(intArg(args[0]), VehicleKind::Plane));
  case Native::IS_PED_IN_ANY_HELI:
    return boolResult(isPlayerIn(intArg(args[0]), VehicleKind::Heli));
  case Native::IS_PED_IN_ANY_BOAT:
    return boolResult(isPlayerIn(intArg(args[0]), VehicleKind::Boat));
  case Native::IS_PED_IN_ANY_TRAIN:
    return boolResult(isPlayerIn(intArg(args[0]), VehicleKind::Train));
  case Native::GET_ENTITY_SPEED: {
    const std::int32_t entity = intArg(args[0]);
    const SimVehicle* v = entity == playerPed ? playerVehicle() : vehicle(entity);
    return floatResult(v ? v->speed : 0.0f);
  }
  case Native::IS_ENTITY_IN_AIR: {
    const SimVehicle* v = vehicle(intArg(args[0]));
    return boolResult(v && v->inAir);
  }
  case Native::IS_VEHICLE_ON_ALL_WHEELS: {
    const SimVehicle* v = vehicle(intArg(args[0]));
    return boolResult(v && v->onAllWheels);
  }
  case Native::SET_VEHICLE_FORWARD_SPEED: {
    const float speed = floatArg(args[1]);
    if (SimVehicle* v = vehicle(intArg(args[0]))) v->speed = speed; // felt at once
    frame.speedsSet.push_back({intArg(args[0]), speed});
    return 0;
  }
  case Native::IS_CONTROL_PRESSED:
    return boolResult(intArg(args[0]) == 0 && isControlHeld(intArg(args[1])));
  case Native::DISABLE_CONTROL_ACTION:
    frame.disabledControls.push_back(intArg(args[1]));
    return 0;
  case Native::ANIMPOSTFX_PLAY:
    frame.effects.emplace_back(textArg(args[0]));
    return 0;
  case Native::PLAY_SOUND_FRONTEND:
    frame.sounds.push_back({intArg(args[0]), textArg(args[1]), textArg(args[2])});
    return 0;
  case Native::GET_SCREEN_RESOLUTION:
    writeIntArg(args[0], screenWidth);
    writeIntArg(args[1], screenHeight);
    return 0;
  case Native::SET_TEXT_FONT:
    style_.font = intArg(args[0]);
    return 0;
  case Native::SET_TEXT_SCALE:
    style_.scaleX = floatArg(args[0]);
    style_.scaleY = floatArg(args[1]);
    return 0;
  case Native::SET_TEXT_COLOUR:
    style_.red = intArg(args[0]);
    style_.green = intArg(args[1]);
    style_.blue = intArg(args[2]);
    style_.alpha = intArg(args[3]);
    return 0;
  case Native::SET_TEXT_WRAP:
    style_.wrapStart = floatArg(args[0]);
    style_.wrapEnd = floatArg(args[1]);
    return 0;
  case Native::SET_TEXT_CENTRE:
    style_.centre = boolArg(args[0]);
    return 0;
  case Native::SET_TEXT_DROPSHADOW:
    for (int i = 0; i < 5; ++i)
      style_.dropShadow[i] = intArg(args[i]);
    return 0;
  case Native::SET_TEXT_EDGE:
    for (int i = 0; i < 5; ++i)
      style_.edge[i] = intArg(args[i]);
    return 0;
  case Native::BEGIN_TEXT_COMMAND_DISPLAY_TEXT:
    command_ = TextCommand::Display;
    component_.clear();
    return 0;
  case Native::ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME:
    component_ += textArg(args[0]);
    return 0;
  case Native::END_TEXT_COMMAND_DISPLAY_TEXT:
    if (command_ == TextCommand::Display) { // a display with no command begun shows nothing
      frame.texts.push_back({component_, floatArg(args[0]), floatArg(args[1]), style_});
      style_ = TextStyle{};
    }
    command_ = TextCommand::None;
    return 0;
  case Native::BEGIN_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING:
    command_ = TextCommand::CountLines;
    component_.clear();
    return 0;
  case Native::END_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING: {
    const bool counting = command_ == TextCommand::CountLines;
    command_ = TextCommand::None;
    style_ = TextStyle{};
    if (!counting) return intResult(0);
    return intResult(
        1 + static_cast<std::int32_t>(std::count(component_.begin(), component_.end(), '\n')));
  }
  case Native::GET_RENDERED_CHARACTER_HEIGHT:
    return floatResult(floatArg(args[0]) * characterHeightPerScale);
  case Native::DRAW_RECT:
    frame.rects.push_back({floatArg(args[0]), floatArg(args[1]), floatArg(args[2]),
                           floatArg(args[3]), intArg(args[4]), intArg(args[5]), intArg(args[6]),
                           intArg(args[7])});
    return 0;
  case Native::BEGIN_TEXT_COMMAND_THEFEED_POST:
    command_ = TextCommand::FeedPost;
    component_.clear();
    return 0;
  case Native::END_TEXT_COMMAND_THEFEED_POST_TICKER:
    if (command_ != TextCommand::FeedPost) return intResult(-1);
    command_ = TextCommand::None;
    frame.feedPosts.push_back(component_);
    return intResult(nextFeedId_++);
  }
  return 0;
}
