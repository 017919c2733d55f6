// sim/core/world.cpp - answers natives from the world's state and records what was drawn.
#include "sim/core/world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "host/slots.h"

namespace {

// Listed in VehicleKind order, Car through Train: vehicleKindName indexes this array by the enum's
// value and parseVehicleKind scans it, so a new kind needs its name in the same position here.
const char* const kindNames[] = {"car", "bike", "plane", "heli", "boat", "train"};

// Text natives may pass null, and a std::string cannot be built from a null pointer, so null reads
// as an empty string.
const char* textOrEmpty(const char* text) { return text ? text : ""; }
// A null out-pointer is skipped. The value is copied byte by byte, so the pointer need not be
// aligned for an int32.
void writeThrough(std::int32_t* out, std::int32_t value) {
  if (out) std::memcpy(out, &value, sizeof value);
}
void setFive(std::int32_t (&to)[5], std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
             std::int32_t e) { // stored one by one: no array on the stack first
  to[0] = a;
  to[1] = b;
  to[2] = c;
  to[3] = d;
  to[4] = e;
}

// One native's answer from its slots: the arguments decoded as the member's signature says, the
// result encoded.
template <auto member> struct AnswerFromSlots;
// Matches a pointer to a World member function and deduces its result and parameter types. Each
// parameter is decoded from its slot with fromSlot, and the result is encoded with toSlot into the
// call's own result slot. The returned pointer therefore points into the call. For example,
// GET_ENTITY_SPEED reads args[0] as an int32 and returns its float encoded in call.result.
template <class Result, class... Args, Result (World::*member)(Args...)>
struct AnswerFromSlots<member> {
  static std::uint64_t* answer(World& world, NativeCall& call) {
    // index_sequence_for yields 0 to N-1, so the i-th parameter reads args[i]; DRAW_RECT's eight
    // parameters read args[0] through args[7].
    call.result = answerWith(world, call.args.data(), std::index_sequence_for<Args...>{});
    return &call.result;
  }
  template <std::size_t... at>
  static std::uint64_t answerWith(World& world, const std::uint64_t* args,
                                  std::index_sequence<at...>) {
    // A void native still writes its result slot, as 0.
    if constexpr (std::is_void_v<Result>) {
      (world.*member)(fromSlot<Args>(args[at])...);
      return 0;
    } else {
      return toSlot((world.*member)(fromSlot<Args>(args[at])...));
    }
  }
};

} // namespace

// Built from the same QUILLON_NATIVES list that declares the members in world.h, so entry i
// answers native i with that member's own signature.
const NativeAnswer World::answers[nativeCount] = {
#define QUILLON_WORLD_ANSWER(name, hash, Result, params) &AnswerFromSlots<&World::name>::answer,
    QUILLON_NATIVES(QUILLON_WORLD_ANSWER)
#undef QUILLON_WORLD_ANSWER
};

// No range check: kind must be one of the six enumerators.
const char* vehicleKindName(VehicleKind kind) { return kindNames[static_cast<int>(kind)]; }

// An exact, case-sensitive match against the six names. kind is left untouched when nothing
// matches.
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

// Handle 0 means none and returns null at once. Otherwise the vehicles are scanned in order and
// the first vehicle with that handle is returned.
const SimVehicle* World::vehicle(std::int32_t handle) const {
  if (handle == 0) return nullptr;
  for (const SimVehicle& v : vehicles)
    if (v.handle == handle) return &v;
  return nullptr;
}

// Shares the const lookup. The const is cast away because this overload is reached only through a
// non-const World.
SimVehicle* World::vehicle(std::int32_t handle) {
  return const_cast<SimVehicle*>(std::as_const(*this).vehicle(handle));
}

// Returns the first vehicle with that name, or null.
SimVehicle* World::findVehicle(std::string_view name) {
  for (SimVehicle& v : vehicles)
    if (v.name == name) return &v;
  return nullptr;
}

// Returns one past the largest handle in use, but never below 256. An empty world gives 256; with
// handles 256 and 300 present, the new vehicle gets 301.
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

// Each control is kept at most once. Pressing a control already held adds nothing, and releasing
// one not held does nothing.
void World::setControl(std::int32_t control, bool held) {
  const auto at = std::find(controlsHeld.begin(), controlsHeld.end(), control);
  if (held && at == controlsHeld.end()) controlsHeld.push_back(control);
  if (!held && at != controlsHeld.end()) controlsHeld.erase(at);
}

bool World::isControlHeld(std::int32_t control) const {
  return std::find(controlsHeld.begin(), controlsHeld.end(), control) != controlsHeld.end();
}

void World::beginFrame() { frame.clear(); }

// Only the vehicle the player is using moves. On foot, airborne, or with a non-finite speed,
// nothing changes. With the brake on, 0.5 s takes a speed of 3 m/s to max(0, 3 - 4) = 0. With the
// throttle on, a speed of 24 and a cruise speed of 25 become min(25, 26) = 25.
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

// True only for the player's ped, while the player exists and is using a vehicle of that kind.
bool World::isPlayerIn(std::int32_t ped, VehicleKind kind) {
  const SimVehicle* v = ped == playerPed && playerExists ? playerVehicle() : nullptr;
  return v && v->kind == kind;
}

std::int32_t World::PLAYER_PED_ID() { return playerPed; }

// Other peds, or a player that does not exist, read as using nothing (0).
std::int32_t World::GET_VEHICLE_PED_IS_USING(std::int32_t ped) {
  return ped == playerPed && playerExists ? usingVehicle : 0;
}

std::int32_t World::GET_PLAYERS_LAST_VEHICLE() { return lastVehicle; }

// The player's handle is checked first. Any other handle is looked up as a vehicle and must still
// be marked as existing.
bool World::DOES_ENTITY_EXIST(std::int32_t entity) {
  if (entity == playerPed) return playerExists;
  const SimVehicle* v = vehicle(entity);
  return v && v->exists;
}

bool World::IS_PLAYER_DEAD(std::int32_t ped) { return ped == playerPed && playerDead; }

// Only the player can be dead; vehicles never are.
bool World::IS_ENTITY_DEAD(std::int32_t entity) { return entity == playerPed && playerDead; }

// The check on usingVehicle keeps a player on foot from matching a vehicle handle of 0.
bool World::IS_PED_IN_VEHICLE(std::int32_t ped, std::int32_t vehicle, bool) {
  return ped == playerPed && playerExists && usingVehicle != 0 && usingVehicle == vehicle;
}

bool World::IS_PED_IN_ANY_PLANE(std::int32_t ped) { return isPlayerIn(ped, VehicleKind::Plane); }
bool World::IS_PED_IN_ANY_HELI(std::int32_t ped) { return isPlayerIn(ped, VehicleKind::Heli); }
bool World::IS_PED_IN_ANY_BOAT(std::int32_t ped) { return isPlayerIn(ped, VehicleKind::Boat); }
bool World::IS_PED_IN_ANY_TRAIN(std::int32_t ped) { return isPlayerIn(ped, VehicleKind::Train); }

// For the player's handle, this gives the speed of the vehicle the player is using; on foot or for
// an unknown handle, 0.
float World::GET_ENTITY_SPEED(std::int32_t entity) {
  const SimVehicle* v = entity == playerPed ? playerVehicle() : vehicle(entity);
  return v ? v->speed : 0.0f;
}

// Looked up as a vehicle handle only; the player's handle is not mapped to the vehicle the player
// is using.
bool World::IS_ENTITY_IN_AIR(std::int32_t entity) {
  const SimVehicle* v = vehicle(entity);
  return v && v->inAir;
}

bool World::IS_VEHICLE_ON_ALL_WHEELS(std::int32_t handle) {
  const SimVehicle* v = vehicle(handle);
  return v && v->onAllWheels;
}

// The call is recorded in the frame even when no vehicle has that handle.
void World::SET_VEHICLE_FORWARD_SPEED(std::int32_t handle, float speed) {
  if (SimVehicle* v = vehicle(handle)) v->speed = speed; // felt at once
  frame.speedsSet.push_back({handle, speed});
}

// Only input group 0 is modelled; any other group reads as not pressed.
bool World::IS_CONTROL_PRESSED(std::int32_t group, std::int32_t control) {
  return group == 0 && isControlHeld(control);
}

// Every call is recorded, repeats included, and the input group is ignored.
void World::DISABLE_CONTROL_ACTION(std::int32_t, std::int32_t control, bool) {
  frame.disabledControls.push_back(control);
}

void World::ANIMPOSTFX_PLAY(const char* effect, std::int32_t, bool) {
  frame.effects.emplace_back(textOrEmpty(effect));
}

void World::PLAY_SOUND_FRONTEND(std::int32_t soundId, const char* sound, const char* soundSet,
                                bool) {
  frame.sounds.emplace_back(soundId, textOrEmpty(sound), textOrEmpty(soundSet));
}

// Either pointer may be null; only non-null ones are written.
void World::GET_SCREEN_RESOLUTION(std::int32_t* width, std::int32_t* height) {
  writeThrough(width, screenWidth);
  writeThrough(height, screenHeight);
}

void World::SET_TEXT_FONT(std::int32_t font) { style_.font = font; }

void World::SET_TEXT_SCALE(float scale, float size) {
  style_.scaleX = scale;
  style_.scaleY = size;
}

void World::SET_TEXT_COLOUR(std::int32_t red, std::int32_t green, std::int32_t blue,
                            std::int32_t alpha) {
  style_.red = red;
  style_.green = green;
  style_.blue = blue;
  style_.alpha = alpha;
}

void World::SET_TEXT_WRAP(float start, float end) {
  style_.wrapStart = start;
  style_.wrapEnd = end;
}

void World::SET_TEXT_CENTRE(bool centre) { style_.centre = centre; }

void World::SET_TEXT_DROPSHADOW(std::int32_t distance, std::int32_t red, std::int32_t green,
                                std::int32_t blue, std::int32_t alpha) {
  setFive(style_.dropShadow, distance, red, green, blue, alpha);
}

void World::SET_TEXT_EDGE(std::int32_t p0, std::int32_t red, std::int32_t green, std::int32_t blue,
                          std::int32_t alpha) {
  setFive(style_.edge, p0, red, green, blue, alpha);
}

void World::BEGIN_TEXT_COMMAND_DISPLAY_TEXT(const char*) {
  command_ = TextCommand::Display;
  component_.clear();
}

void World::ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME(const char* text) {
  if (text && *text) appendComponent(text); // the gauge adds empty captions every frame
}

// Out of line, so that an empty caption costs a compare and no more.
void World::appendComponent(const char* text) { component_ += text; }

// The style is reset after each drawn text, so the next text starts from the defaults unless
// SET_TEXT_* calls come first.
void World::END_TEXT_COMMAND_DISPLAY_TEXT(float x, float y) {
  if (command_ == TextCommand::Display) { // a display with no command begun shows nothing
    frame.texts.emplace_back(component_, x, y, style_);
    style_ = TextStyle{};
  }
  command_ = TextCommand::None;
}

void World::BEGIN_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING(const char*) {
  command_ = TextCommand::CountLines;
  component_.clear();
}

// The count is one plus the number of newlines; no wrapping is measured, so "a\nb" gives 2. The
// style is reset even when no count was begun.
std::int32_t World::END_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING(float, float) {
  const bool counting = command_ == TextCommand::CountLines;
  command_ = TextCommand::None;
  style_ = TextStyle{};
  if (!counting) return 0;
  return 1 + static_cast<std::int32_t>(std::count(component_.begin(), component_.end(), '\n'));
}

// For example, a size of 0.5 gives 0.5 × 0.066 = 0.033 of the screen height.
float World::GET_RENDERED_CHARACTER_HEIGHT(float size, std::int32_t) {
  return size * characterHeightPerScale;
}

void World::DRAW_RECT(float x, float y, float width, float height, std::int32_t red,
                      std::int32_t green, std::int32_t blue, std::int32_t alpha) {
  frame.rects.push_back({x, y, width, height, red, green, blue, alpha});
}

void World::BEGIN_TEXT_COMMAND_THEFEED_POST(const char*) {
  command_ = TextCommand::FeedPost;
  component_.clear();
}

// Returns -1 when no feed post was begun, leaving the command as it was. Otherwise it returns ids
// counting up from 1 over the world's lifetime.
std::int32_t World::END_TEXT_COMMAND_THEFEED_POST_TICKER(bool, bool) {
  if (command_ != TextCommand::FeedPost) return -1;
  command_ = TextCommand::None;
  frame.feedPosts.push_back(component_);
  return nextFeedId_++;
}
