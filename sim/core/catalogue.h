// sim/core/catalogue.h - every native the stand-in game answers: hash, name, argument kinds.
#pragma once
#include <cstdint>
#include <string_view>

enum class Native : std::uint8_t {
  PLAYER_PED_ID,
  GET_VEHICLE_PED_IS_USING,
  GET_PLAYERS_LAST_VEHICLE,
  DOES_ENTITY_EXIST,
  IS_PLAYER_DEAD,
  IS_ENTITY_DEAD,
  IS_PED_IN_VEHICLE,
  IS_PED_IN_ANY_PLANE,
  IS_PED_IN_ANY_HELI,
  IS_PED_IN_ANY_BOAT,
  IS_PED_IN_ANY_TRAIN,
  GET_ENTITY_SPEED,
  IS_ENTITY_IN_AIR,
  IS_VEHICLE_ON_ALL_WHEELS,
  SET_VEHICLE_FORWARD_SPEED,
  IS_CONTROL_PRESSED,
  DISABLE_CONTROL_ACTION,
  ANIMPOSTFX_PLAY,
  PLAY_SOUND_FRONTEND,
  GET_SCREEN_RESOLUTION,
  SET_TEXT_FONT,
  SET_TEXT_SCALE,
  SET_TEXT_COLOUR,
  SET_TEXT_WRAP,
  SET_TEXT_CENTRE,
  SET_TEXT_DROPSHADOW,
  SET_TEXT_EDGE,
  BEGIN_TEXT_COMMAND_DISPLAY_TEXT,
  ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME,
  END_TEXT_COMMAND_DISPLAY_TEXT,
  BEGIN_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING,
  END_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING,
  GET_RENDERED_CHARACTER_HEIGHT,
  DRAW_RECT,
  BEGIN_TEXT_COMMAND_THEFEED_POST,
  END_TEXT_COMMAND_THEFEED_POST_TICKER,
};
constexpr int nativeCount = 36;

// Argument kinds, one letter per slot: i integer or handle, b boolean, f float, s string,
// p address of a 32-bit integer written by the native. Result: v none, i, b or f.
struct NativeInfo {
  Native id;
  std::uint64_t hash;
  const char* name;
  const char* args;
  char result;
  int argCount() const { return static_cast<int>(std::string_view(args).size()); }
};

extern const NativeInfo nativeCatalogue[nativeCount]; // in Native order

const NativeInfo* findNative(std::uint64_t hash);    // null for a hash the game lacks
const NativeInfo* findNative(std::string_view name); // null for an unknown name
const NativeInfo& nativeInfo(Native id);
