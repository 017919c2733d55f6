// host/natives.h - one wrapper per game native the plug-in calls, over the hook's init/push/call.
#pragma once
#include <string_view>

#include "host/host.h"
#include "host/native_list.h"
#include "host/slots.h"

// The wrappers are inline, so each call compiles to the hook's calls alone, with the arguments
// put in place; one function per native all the same.
#define QUILLON_NATIVE_WRAPPER(name, hash, Result, params) inline Result name params;
// Each entry expands to a declaration such as inline Ped PLAYER_PED_ID();, so the list fixes every
// wrapper's name, result and parameters. A definition below that returns a different type from its
// declaration fails to compile.
QUILLON_NATIVES(QUILLON_NATIVE_WRAPPER)
#undef QUILLON_NATIVE_WRAPPER

namespace native_detail {

// The hash and the result's type come from the native list; what is pushed must have the kinds
// the list gives the native.
template <Native id, class... Args> SlotType<nativeInfo(id).result> invoke(Args... args) {
  // Each wrapper body below instantiates this, so every file that includes the header runs the
  // check at compile time. KindsOf over void(Args...) gives the letters of the arguments passed,
  // for example iib for IS_PED_IN_VEHICLE's ped, vehicle and bool.
  static_assert(std::string_view(KindsOf<void(Args...)>::args) == nativeInfo(id).args,
                "a wrapper pushes other kinds than the native list gives");
  // The hash goes first, then one nativePush64 per argument, left to right by the comma fold, each
  // converted by toSlot. nativeCall then runs the native with what was pushed.
  nativeInit(nativeInfo(id).hash);
  (nativePush64(toSlot(args)), ...);
  // if constexpr on the list's result letter: for v the call runs only for its effect and nothing
  // is returned. Otherwise the result is read through nativeCall's pointer, as the type SlotType
  // maps the letter to.
  if constexpr (nativeInfo(id).result == 'v')
    nativeCall();
  else
    return fromResultSlot<SlotType<nativeInfo(id).result>>(nativeCall());
}

} // namespace native_detail

// No parameters and an empty kind string, so only init and call are made.
inline Ped PLAYER_PED_ID() { return native_detail::invoke<Native::PLAYER_PED_ID>(); }
inline Vehicle GET_VEHICLE_PED_IS_USING(Ped ped) {
  return native_detail::invoke<Native::GET_VEHICLE_PED_IS_USING>(ped);
}
inline Vehicle GET_PLAYERS_LAST_VEHICLE() {
  return native_detail::invoke<Native::GET_PLAYERS_LAST_VEHICLE>();
}
inline bool DOES_ENTITY_EXIST(Entity entity) {
  return native_detail::invoke<Native::DOES_ENTITY_EXIST>(entity);
}
inline bool IS_PLAYER_DEAD(Ped ped) { return native_detail::invoke<Native::IS_PLAYER_DEAD>(ped); }
inline bool IS_ENTITY_DEAD(Entity entity) {
  return native_detail::invoke<Native::IS_ENTITY_DEAD>(entity);
}
// Three slots, in order: the ped handle, the vehicle handle, then atGetIn as a boolean slot.
inline bool IS_PED_IN_VEHICLE(Ped ped, Vehicle vehicle, bool atGetIn) {
  return native_detail::invoke<Native::IS_PED_IN_VEHICLE>(ped, vehicle, atGetIn);
}
inline bool IS_PED_IN_ANY_PLANE(Ped ped) {
  return native_detail::invoke<Native::IS_PED_IN_ANY_PLANE>(ped);
}
inline bool IS_PED_IN_ANY_HELI(Ped ped) {
  return native_detail::invoke<Native::IS_PED_IN_ANY_HELI>(ped);
}
inline bool IS_PED_IN_ANY_BOAT(Ped ped) {
  return native_detail::invoke<Native::IS_PED_IN_ANY_BOAT>(ped);
}
inline bool IS_PED_IN_ANY_TRAIN(Ped ped) {
  return native_detail::invoke<Native::IS_PED_IN_ANY_TRAIN>(ped);
}
inline float GET_ENTITY_SPEED(Entity entity) {
  return native_detail::invoke<Native::GET_ENTITY_SPEED>(entity);
}
inline bool IS_ENTITY_IN_AIR(Entity entity) {
  return native_detail::invoke<Native::IS_ENTITY_IN_AIR>(entity);
}
inline bool IS_VEHICLE_ON_ALL_WHEELS(Vehicle vehicle) {
  return native_detail::invoke<Native::IS_VEHICLE_ON_ALL_WHEELS>(vehicle);
}
// The speed goes in as a float slot after the vehicle handle. The native returns nothing, so no
// result is read.
inline void SET_VEHICLE_FORWARD_SPEED(Vehicle vehicle, float speed) {
  native_detail::invoke<Native::SET_VEHICLE_FORWARD_SPEED>(vehicle, speed);
}
inline bool IS_CONTROL_PRESSED(std::int32_t group, std::int32_t control) {
  return native_detail::invoke<Native::IS_CONTROL_PRESSED>(group, control);
}
inline void DISABLE_CONTROL_ACTION(std::int32_t group, std::int32_t control, bool disable) {
  native_detail::invoke<Native::DISABLE_CONTROL_ACTION>(group, control, disable);
}
inline void ANIMPOSTFX_PLAY(const char* effect, std::int32_t duration, bool looped) {
  native_detail::invoke<Native::ANIMPOSTFX_PLAY>(effect, duration, looped);
}
inline void PLAY_SOUND_FRONTEND(std::int32_t soundId, const char* sound, const char* soundSet,
                                bool p3) {
  native_detail::invoke<Native::PLAY_SOUND_FRONTEND>(soundId, sound, soundSet, p3);
}
// Pointer parameters have kind p: the native writes a 32-bit integer through each one, so both
// must point at live int32_t variables.
inline void GET_SCREEN_RESOLUTION(std::int32_t* width, std::int32_t* height) {
  native_detail::invoke<Native::GET_SCREEN_RESOLUTION>(width, height);
}
inline void SET_TEXT_FONT(std::int32_t font) { native_detail::invoke<Native::SET_TEXT_FONT>(font); }
inline void SET_TEXT_SCALE(float scale, float size) {
  native_detail::invoke<Native::SET_TEXT_SCALE>(scale, size);
}
inline void SET_TEXT_COLOUR(std::int32_t red, std::int32_t green, std::int32_t blue,
                            std::int32_t alpha) {
  native_detail::invoke<Native::SET_TEXT_COLOUR>(red, green, blue, alpha);
}
inline void SET_TEXT_WRAP(float start, float end) {
  native_detail::invoke<Native::SET_TEXT_WRAP>(start, end);
}
inline void SET_TEXT_CENTRE(bool centre) { native_detail::invoke<Native::SET_TEXT_CENTRE>(centre); }
inline void SET_TEXT_DROPSHADOW(std::int32_t distance, std::int32_t red, std::int32_t green,
                                std::int32_t blue, std::int32_t alpha) {
  native_detail::invoke<Native::SET_TEXT_DROPSHADOW>(distance, red, green, blue, alpha);
}
inline void SET_TEXT_EDGE(std::int32_t p0, std::int32_t red, std::int32_t green, std::int32_t blue,
                          std::int32_t alpha) {
  native_detail::invoke<Native::SET_TEXT_EDGE>(p0, red, green, blue, alpha);
}
inline void BEGIN_TEXT_COMMAND_DISPLAY_TEXT(const char* label) {
  native_detail::invoke<Native::BEGIN_TEXT_COMMAND_DISPLAY_TEXT>(label);
}
inline void ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME(const char* text) {
  native_detail::invoke<Native::ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME>(text);
}
inline void END_TEXT_COMMAND_DISPLAY_TEXT(float x, float y) {
  native_detail::invoke<Native::END_TEXT_COMMAND_DISPLAY_TEXT>(x, y);
}
inline void BEGIN_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING(const char* label) {
  native_detail::invoke<Native::BEGIN_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING>(label);
}
// Returns the list's std::int32_t result, read from the result slot.
inline std::int32_t END_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING(float x, float y) {
  return native_detail::invoke<Native::END_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING>(x, y);
}
inline float GET_RENDERED_CHARACTER_HEIGHT(float size, std::int32_t font) {
  return native_detail::invoke<Native::GET_RENDERED_CHARACTER_HEIGHT>(size, font);
}
// Eight slots in order: the four floats x, y, width and height, then the four colour integers.
inline void DRAW_RECT(float x, float y, float width, float height, std::int32_t red,
                      std::int32_t green, std::int32_t blue, std::int32_t alpha) {
  native_detail::invoke<Native::DRAW_RECT>(x, y, width, height, red, green, blue, alpha);
}
inline void BEGIN_TEXT_COMMAND_THEFEED_POST(const char* label) {
  native_detail::invoke<Native::BEGIN_TEXT_COMMAND_THEFEED_POST>(label);
}
// Two boolean slots in order, and an integer result returned to the caller.
inline std::int32_t END_TEXT_COMMAND_THEFEED_POST_TICKER(bool blink, bool showInBrief) {
  return native_detail::invoke<Native::END_TEXT_COMMAND_THEFEED_POST_TICKER>(blink, showInBrief);
}
