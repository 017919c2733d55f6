// host/natives.cpp - native wrappers over the hook's init/push/call, and the slot conventions.
#include "host/natives.h"

#include <bit>
#include <cstring>

#include "host/host.h"

namespace {

// Integers, booleans and handles fill the low half with the high half zero: -1 is 0xFFFFFFFF.
std::uint64_t slotOf(std::int32_t value) { return static_cast<std::uint32_t>(value); }
std::uint64_t slotOf(bool value) { return value ? 1u : 0u; }
std::uint64_t slotOf(float value) { return std::bit_cast<std::uint32_t>(value); }
std::uint64_t slotOf(const char* text) { return reinterpret_cast<std::uintptr_t>(text); }
std::uint64_t slotOf(std::int32_t* out) { return reinterpret_cast<std::uintptr_t>(out); }

std::uint32_t lowWord(const std::uint64_t* slot) {
  std::uint32_t word;
  std::memcpy(&word, slot, sizeof word); // first four bytes of the result slot
  return word;
}

template <class Result> Result resultOf(const std::uint64_t* slot);
template <> void resultOf<void>(const std::uint64_t*) {}
template <> bool resultOf<bool>(const std::uint64_t* slot) { return lowWord(slot) != 0; }
template <> std::int32_t resultOf<std::int32_t>(const std::uint64_t* slot) {
  return static_cast<std::int32_t>(lowWord(slot));
}
template <> float resultOf<float>(const std::uint64_t* slot) {
  return std::bit_cast<float>(lowWord(slot));
}

template <class Result, class... Args> Result invoke(std::uint64_t hash, Args... args) {
  nativeInit(hash);
  (nativePush64(slotOf(args)), ...);
  return resultOf<Result>(nativeCall());
}

} // namespace

Ped PLAYER_PED_ID() { return invoke<Ped>(0xD80958FC74E988A6); }
Vehicle GET_VEHICLE_PED_IS_USING(Ped ped) { return invoke<Vehicle>(0x6094AD011A2EA87D, ped); }
Vehicle GET_PLAYERS_LAST_VEHICLE() { return invoke<Vehicle>(0xB6997A7EB3F5C8C0); }
bool DOES_ENTITY_EXIST(Entity entity) { return invoke<bool>(0x7239B21A38F536BA, entity); }
bool IS_PLAYER_DEAD(Ped ped) { return invoke<bool>(0x424D4687FA1E5652, ped); }
bool IS_ENTITY_DEAD(Entity entity) { return invoke<bool>(0x5F9532F3B5CC2551, entity); }
bool IS_PED_IN_VEHICLE(Ped ped, Vehicle vehicle, bool atGetIn) {
  return invoke<bool>(0xA3EE4A07279BB9DB, ped, vehicle, atGetIn);
}
bool IS_PED_IN_ANY_PLANE(Ped ped) { return invoke<bool>(0x5FFF4CFC74D8FB80, ped); }
bool IS_PED_IN_ANY_HELI(Ped ped) { return invoke<bool>(0x298B91AE825E5705, ped); }
bool IS_PED_IN_ANY_BOAT(Ped ped) { return invoke<bool>(0x2E0E1C2B4F6CB339, ped); }
bool IS_PED_IN_ANY_TRAIN(Ped ped) { return invoke<bool>(0x6F972C1AB75A1ED0, ped); }
float GET_ENTITY_SPEED(Entity entity) { return invoke<float>(0xD5037BA82E12416F, entity); }
bool IS_ENTITY_IN_AIR(Entity entity) { return invoke<bool>(0x886E37EC497200B6, entity); }
bool IS_VEHICLE_ON_ALL_WHEELS(Vehicle vehicle) { return invoke<bool>(0xB104CD1BABF302E2, vehicle); }
void SET_VEHICLE_FORWARD_SPEED(Vehicle vehicle, float speed) {
  invoke<void>(0xAB54A438726D25D5, vehicle, speed);
}
bool IS_CONTROL_PRESSED(std::int32_t group, std::int32_t control) {
  return invoke<bool>(0xF3A21BCD95725A4A, group, control);
}
void DISABLE_CONTROL_ACTION(std::int32_t group, std::int32_t control, bool disable) {
  invoke<void>(0xFE99B66D079CF6BC, group, control, disable);
}
void ANIMPOSTFX_PLAY(const char* effect, std::int32_t duration, bool looped) {
  invoke<void>(0x2206BF9A37B7F724, effect, duration, looped);
}
void PLAY_SOUND_FRONTEND(std::int32_t soundId, const char* sound, const char* soundSet, bool p3) {
  invoke<void>(0x67C540AA08E4A6F5, soundId, sound, soundSet, p3);
}
void GET_SCREEN_RESOLUTION(std::int32_t* width, std::int32_t* height) {
  invoke<void>(0x888D57E407E63624, width, height);
}
void SET_TEXT_FONT(std::int32_t font) { invoke<void>(0x66E0276CC5F6B9DA, font); }
void SET_TEXT_SCALE(float scale, float size) { invoke<void>(0x07C837F9A01C34C9, scale, size); }
void SET_TEXT_COLOUR(std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t alpha) {
  invoke<void>(0xBE6B23FFA53FB442, red, green, blue, alpha);
}
void SET_TEXT_WRAP(float start, float end) { invoke<void>(0x63145D9C883A1A70, start, end); }
void SET_TEXT_CENTRE(bool centre) { invoke<void>(0xC02F4DBFB51D988B, centre); }
void SET_TEXT_DROPSHADOW(std::int32_t distance, std::int32_t red, std::int32_t green,
                         std::int32_t blue, std::int32_t alpha) {
  invoke<void>(0x465C84BC39F1C351, distance, red, green, blue, alpha);
}
void SET_TEXT_EDGE(std::int32_t p0, std::int32_t red, std::int32_t green, std::int32_t blue,
                   std::int32_t alpha) {
  invoke<void>(0x441603240D202FA6, p0, red, green, blue, alpha);
}
void BEGIN_TEXT_COMMAND_DISPLAY_TEXT(const char* label) { invoke<void>(0x25FBB336DF1804CB, label); }
void ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME(const char* text) {
  invoke<void>(0x6C188BE134E074AA, text);
}
void END_TEXT_COMMAND_DISPLAY_TEXT(float x, float y) { invoke<void>(0xCD015E5BB0D96A57, x, y); }
void BEGIN_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING(const char* label) {
  invoke<void>(0x521FB041D93DD0E4, label);
}
std::int32_t END_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING(float x, float y) {
  return invoke<std::int32_t>(0x9040DFB09BE75706, x, y);
}
float GET_RENDERED_CHARACTER_HEIGHT(float size, std::int32_t font) {
  return invoke<float>(0xDB88A37483346780, size, font);
}
void DRAW_RECT(float x, float y, float width, float height, std::int32_t red, std::int32_t green,
               std::int32_t blue, std::int32_t alpha) {
  invoke<void>(0x3A618A217E5154F0, x, y, width, height, red, green, blue, alpha);
}
void BEGIN_TEXT_COMMAND_THEFEED_POST(const char* label) { invoke<void>(0x202709F4C58A0424, label); }
std::int32_t END_TEXT_COMMAND_THEFEED_POST_TICKER(bool blink, bool showInBrief) {
  return invoke<std::int32_t>(0x2ED7843F8F801023, blink, showInBrief);
}
