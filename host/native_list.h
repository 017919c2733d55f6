// host/native_list.h - every game native the plug-in calls: name, hash, argument and result kinds.
#pragma once
#include <cstdint>
#include <iterator>
#include <string_view>

#include "host/slots.h"

// X(name, hash, argument kinds, result kind). Argument kinds, one letter per slot: i integer or
// handle, b boolean, f float, s string, p address of a 32-bit integer written by the native.
// Result: v none, i, b or f. The plug-in's wrappers, the stand-in's catalogue, its answers and
// its dispatch table are all made from this list, and checked against it where written by hand.
#define QUILLON_NATIVES(X)                                                                         \
  X(PLAYER_PED_ID, 0xD80958FC74E988A6, "", 'i')                                                    \
  X(GET_VEHICLE_PED_IS_USING, 0x6094AD011A2EA87D, "i", 'i')                                        \
  X(GET_PLAYERS_LAST_VEHICLE, 0xB6997A7EB3F5C8C0, "", 'i')                                         \
  X(DOES_ENTITY_EXIST, 0x7239B21A38F536BA, "i", 'b')                                               \
  X(IS_PLAYER_DEAD, 0x424D4687FA1E5652, "i", 'b')                                                  \
  X(IS_ENTITY_DEAD, 0x5F9532F3B5CC2551, "i", 'b')                                                  \
  X(IS_PED_IN_VEHICLE, 0xA3EE4A07279BB9DB, "iib", 'b')                                             \
  X(IS_PED_IN_ANY_PLANE, 0x5FFF4CFC74D8FB80, "i", 'b')                                             \
  X(IS_PED_IN_ANY_HELI, 0x298B91AE825E5705, "i", 'b')                                              \
  X(IS_PED_IN_ANY_BOAT, 0x2E0E1C2B4F6CB339, "i", 'b')                                              \
  X(IS_PED_IN_ANY_TRAIN, 0x6F972C1AB75A1ED0, "i", 'b')                                             \
  X(GET_ENTITY_SPEED, 0xD5037BA82E12416F, "i", 'f')                                                \
  X(IS_ENTITY_IN_AIR, 0x886E37EC497200B6, "i", 'b')                                                \
  X(IS_VEHICLE_ON_ALL_WHEELS, 0xB104CD1BABF302E2, "i", 'b')                                        \
  X(SET_VEHICLE_FORWARD_SPEED, 0xAB54A438726D25D5, "if", 'v')                                      \
  X(IS_CONTROL_PRESSED, 0xF3A21BCD95725A4A, "ii", 'b')                                             \
  X(DISABLE_CONTROL_ACTION, 0xFE99B66D079CF6BC, "iib", 'v')                                        \
  X(ANIMPOSTFX_PLAY, 0x2206BF9A37B7F724, "sib", 'v')                                               \
  X(PLAY_SOUND_FRONTEND, 0x67C540AA08E4A6F5, "issb", 'v')                                          \
  X(GET_SCREEN_RESOLUTION, 0x888D57E407E63624, "pp", 'v')                                          \
  X(SET_TEXT_FONT, 0x66E0276CC5F6B9DA, "i", 'v')                                                   \
  X(SET_TEXT_SCALE, 0x07C837F9A01C34C9, "ff", 'v')                                                 \
  X(SET_TEXT_COLOUR, 0xBE6B23FFA53FB442, "iiii", 'v')                                              \
  X(SET_TEXT_WRAP, 0x63145D9C883A1A70, "ff", 'v')                                                  \
  X(SET_TEXT_CENTRE, 0xC02F4DBFB51D988B, "b", 'v')                                                 \
  X(SET_TEXT_DROPSHADOW, 0x465C84BC39F1C351, "iiiii", 'v')                                         \
  X(SET_TEXT_EDGE, 0x441603240D202FA6, "iiiii", 'v')                                               \
  X(BEGIN_TEXT_COMMAND_DISPLAY_TEXT, 0x25FBB336DF1804CB, "s", 'v')                                 \
  X(ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME, 0x6C188BE134E074AA, "s", 'v')                        \
  X(END_TEXT_COMMAND_DISPLAY_TEXT, 0xCD015E5BB0D96A57, "ff", 'v')                                  \
  X(BEGIN_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING, 0x521FB041D93DD0E4, "s", 'v')               \
  X(END_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING, 0x9040DFB09BE75706, "ff", 'i')                \
  X(GET_RENDERED_CHARACTER_HEIGHT, 0xDB88A37483346780, "fi", 'f')                                  \
  X(DRAW_RECT, 0x3A618A217E5154F0, "ffffiiii", 'v')                                                \
  X(BEGIN_TEXT_COMMAND_THEFEED_POST, 0x202709F4C58A0424, "s", 'v')                                 \
  X(END_TEXT_COMMAND_THEFEED_POST_TICKER, 0x2ED7843F8F801023, "bb", 'i')

enum class Native : std::uint8_t {
#define QUILLON_NATIVE_ID(name, hash, args, result) name,
  QUILLON_NATIVES(QUILLON_NATIVE_ID)
#undef QUILLON_NATIVE_ID
};

struct NativeInfo {
  Native id;
  std::uint64_t hash;
  const char* name;
  const char* args; // one kind letter per argument slot
  char result;
  constexpr int argCount() const { return static_cast<int>(std::string_view(args).size()); }
};

inline constexpr NativeInfo nativeCatalogue[] = {
#define QUILLON_NATIVE_INFO(name, hash, args, result) {Native::name, hash, #name, args, result},
    QUILLON_NATIVES(QUILLON_NATIVE_INFO)
#undef QUILLON_NATIVE_INFO
};
inline constexpr int nativeCount = static_cast<int>(std::size(nativeCatalogue));

constexpr const NativeInfo& nativeInfo(Native id) { return nativeCatalogue[static_cast<int>(id)]; }

// Whether a signature's types have a native's argument and result kinds (host/slots.h).
template <class Result, class... Args> constexpr bool hasKinds(const NativeInfo& native) {
  const char kinds[] = {slotKind<Args>()..., '\0'};
  return std::string_view(kinds) == native.args && slotKind<Result>() == native.result;
}
