// host/natives.cpp - native wrappers over the hook's init/push/call.
#include "host/natives.h"

#include <string_view>

#include "host/host.h"
#include "host/slots.h"

namespace {

// The hash and the result's type come from the native list; what is pushed must have the kinds
// the list gives the native.
template <Native id, class... Args> SlotType<nativeInfo(id).result> invoke(Args... args) {
  // KindsOf over a void-returning type built from the arguments actually passed gives their kind
  // letters, which are compared with the list's at compile time. SET_TEXT_SCALE passes two floats,
  // so its kinds must be ff. A wrapper that passes one argument too few, or one of another kind,
  // fails the build.
  static_assert(std::string_view(KindsOf<void(Args...)>::args) == nativeInfo(id).args,
                "a wrapper pushes other kinds than the native list gives");
  // The calls run in this order: the hash first, then each argument pushed as a 64-bit slot, left
  // to right in parameter order by the comma fold, then the call that runs the native.
  nativeInit(nativeInfo(id).hash);
  (nativePush64(toSlot(args)), ...);
  // Chosen at compile time from the list's result letter. A native with result v is still called
  // for its effect, its result pointer is dropped, and the function returns nothing. Any other
  // native has its value read from the slot nativeCall points to, as the list's result type.
  if constexpr (nativeInfo(id).result == 'v')
    nativeCall();
  else
    return fromResultSlot<SlotType<nativeInfo(id).result>>(nativeCall());
}

} // namespace

// A native without parameters pushes nothing, so the hash goes straight to the call.
Ped PLAYER_PED_ID() { return invoke<Native::PLAYER_PED_ID>(); }
Vehicle GET_VEHICLE_PED_IS_USING(Ped ped) { return invoke<Native::GET_VEHICLE_PED_IS_USING>(ped); }
Vehicle GET_PLAYERS_LAST_VEHICLE() { return invoke<Native::GET_PLAYERS_LAST_VEHICLE>(); }
bool DOES_ENTITY_EXIST(Entity entity) { return invoke<Native::DOES_ENTITY_EXIST>(entity); }
bool IS_PLAYER_DEAD(Ped ped) { return invoke<Native::IS_PLAYER_DEAD>(ped); }
bool IS_ENTITY_DEAD(Entity entity) { return invoke<Native::IS_ENTITY_DEAD>(entity); }
// Arguments are forwarded in declaration order, so the slots follow the list's order: Ped,
// Vehicle, then bool.
bool IS_PED_IN_VEHICLE(Ped ped, Vehicle vehicle, bool atGetIn) {
  return invoke<Native::IS_PED_IN_VEHICLE>(ped, vehicle, atGetIn);
}
bool IS_PED_IN_ANY_PLANE(Ped ped) { return invoke<Native::IS_PED_IN_ANY_PLANE>(ped); }
bool IS_PED_IN_ANY_HELI(Ped ped) { return invoke<Native::IS_PED_IN_ANY_HELI>(ped); }
bool IS_PED_IN_ANY_BOAT(Ped ped) { return invoke<Native::IS_PED_IN_ANY_BOAT>(ped); }
bool IS_PED_IN_ANY_TRAIN(Ped ped) { return invoke<Native::IS_PED_IN_ANY_TRAIN>(ped); }
float GET_ENTITY_SPEED(Entity entity) { return invoke<Native::GET_ENTITY_SPEED>(entity); }
bool IS_ENTITY_IN_AIR(Entity entity) { return invoke<Native::IS_ENTITY_IN_AIR>(entity); }
bool IS_VEHICLE_ON_ALL_WHEELS(Vehicle vehicle) {
  return invoke<Native::IS_VEHICLE_ON_ALL_WHEELS>(vehicle);
}
// Returns nothing: the list gives void, so invoke makes the call and reads no result.
void SET_VEHICLE_FORWARD_SPEED(Vehicle vehicle, float speed) {
  invoke<Native::SET_VEHICLE_FORWARD_SPEED>(vehicle, speed);
}
bool IS_CONTROL_PRESSED(std::int32_t group, std::int32_t control) {
  return invoke<Native::IS_CONTROL_PRESSED>(group, control);
}
void DISABLE_CONTROL_ACTION(std::int32_t group, std::int32_t control, bool disable) {
  invoke<Native::DISABLE_CONTROL_ACTION>(group, control, disable);
}
void ANIMPOSTFX_PLAY(const char* effect, std::int32_t duration, bool looped) {
  invoke<Native::ANIMPOSTFX_PLAY>(effect, duration, looped);
}
void PLAY_SOUND_FRONTEND(std::int32_t soundId, const char* sound, const char* soundSet, bool p3) {
  invoke<Native::PLAY_SOUND_FRONTEND>(soundId, sound, soundSet, p3);
}
// Both pointers are pushed as address slots, kind p in the list, and the native writes a 32-bit
// width and height through them. They must point at integers that outlive the call.
void GET_SCREEN_RESOLUTION(std::int32_t* width, std::int32_t* height) {
  invoke<Native::GET_SCREEN_RESOLUTION>(width, height);
}
void SET_TEXT_FONT(std::int32_t font) { invoke<Native::SET_TEXT_FONT>(font); }
void SET_TEXT_SCALE(float scale, float size) { invoke<Native::SET_TEXT_SCALE>(scale, size); }
void SET_TEXT_COLOUR(std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t alpha) {
  invoke<Native::SET_TEXT_COLOUR>(red, green, blue, alpha);
}
void SET_TEXT_WRAP(float start, float end) { invoke<Native::SET_TEXT_WRAP>(start, end); }
void SET_TEXT_CENTRE(bool centre) { invoke<Native::SET_TEXT_CENTRE>(centre); }
void SET_TEXT_DROPSHADOW(std::int32_t distance, std::int32_t red, std::int32_t green,
                         std::int32_t blue, std::int32_t alpha) {
  invoke<Native::SET_TEXT_DROPSHADOW>(distance, red, green, blue, alpha);
}
void SET_TEXT_EDGE(std::int32_t p0, std::int32_t red, std::int32_t green, std::int32_t blue,
                   std::int32_t alpha) {
  invoke<Native::SET_TEXT_EDGE>(p0, red, green, blue, alpha);
}
void BEGIN_TEXT_COMMAND_DISPLAY_TEXT(const char* label) {
  invoke<Native::BEGIN_TEXT_COMMAND_DISPLAY_TEXT>(label);
}
void ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME(const char* text) {
  invoke<Native::ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME>(text);
}
void END_TEXT_COMMAND_DISPLAY_TEXT(float x, float y) {
  invoke<Native::END_TEXT_COMMAND_DISPLAY_TEXT>(x, y);
}
void BEGIN_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING(const char* label) {
  invoke<Native::BEGIN_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING>(label);
}
// A native with an integer result: the wrapper returns what fromResultSlot reads from the result
// slot.
std::int32_t END_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING(float x, float y) {
  return invoke<Native::END_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING>(x, y);
}
float GET_RENDERED_CHARACTER_HEIGHT(float size, std::int32_t font) {
  return invoke<Native::GET_RENDERED_CHARACTER_HEIGHT>(size, font);
}
void DRAW_RECT(float x, float y, float width, float height, std::int32_t red, std::int32_t green,
               std::int32_t blue, std::int32_t alpha) {
  invoke<Native::DRAW_RECT>(x, y, width, height, red, green, blue, alpha);
}
void BEGIN_TEXT_COMMAND_THEFEED_POST(const char* label) {
  invoke<Native::BEGIN_TEXT_COMMAND_THEFEED_POST>(label);
}
// The two booleans go in as b slots, blink first and then showInBrief, and the integer result is
// returned to the caller.
std::int32_t END_TEXT_COMMAND_THEFEED_POST_TICKER(bool blink, bool showInBrief) {
  return invoke<Native::END_TEXT_COMMAND_THEFEED_POST_TICKER>(blink, showInBrief);
}
