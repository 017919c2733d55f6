// host/native_list.h - every game native the plug-in calls: name, hash, result and parameters.
#pragma once
#include <cstdint>
#include <iterator>
#include <string_view>

#include "host/slots.h"

using Entity = std::int32_t;
using Ped = std::int32_t;
using Vehicle = std::int32_t;

// X(name, hash, result type, (parameters)). The plug-in's wrappers and the stand-in world's
// answers are declared from it; the stand-in's catalogue and dispatch table, and each native's
// argument kinds, are made from it: a native added or changed here is right everywhere, or the
// build fails.
// clang-format off
#define QUILLON_NATIVES(X)                                                                         \
  X(PLAYER_PED_ID, 0xD80958FC74E988A6, Ped, ())                                                    \
  X(GET_VEHICLE_PED_IS_USING, 0x6094AD011A2EA87D, Vehicle, (Ped ped))                              \
  X(GET_PLAYERS_LAST_VEHICLE, 0xB6997A7EB3F5C8C0, Vehicle, ())                                     \
  X(DOES_ENTITY_EXIST, 0x7239B21A38F536BA, bool, (Entity entity))                                  \
  X(IS_PLAYER_DEAD, 0x424D4687FA1E5652, bool, (Ped ped))                                           \
  X(IS_ENTITY_DEAD, 0x5F9532F3B5CC2551, bool, (Entity entity))                                     \
  X(IS_PED_IN_VEHICLE, 0xA3EE4A07279BB9DB, bool, (Ped ped, Vehicle vehicle, bool atGetIn))         \
  X(IS_PED_IN_ANY_PLANE, 0x5FFF4CFC74D8FB80, bool, (Ped ped))                                      \
  X(IS_PED_IN_ANY_HELI, 0x298B91AE825E5705, bool, (Ped ped))                                       \
  X(IS_PED_IN_ANY_BOAT, 0x2E0E1C2B4F6CB339, bool, (Ped ped))                                       \
  X(IS_PED_IN_ANY_TRAIN, 0x6F972C1AB75A1ED0, bool, (Ped ped))                                      \
  X(GET_ENTITY_SPEED, 0xD5037BA82E12416F, float, (Entity entity))                                  \
  X(IS_ENTITY_IN_AIR, 0x886E37EC497200B6, bool, (Entity entity))                                   \
  X(IS_VEHICLE_ON_ALL_WHEELS, 0xB104CD1BABF302E2, bool, (Vehicle vehicle))                         \
  X(SET_VEHICLE_FORWARD_SPEED, 0xAB54A438726D25D5, void, (Vehicle vehicle, float speed))           \
  X(IS_CONTROL_PRESSED, 0xF3A21BCD95725A4A, bool, (std::int32_t group, std::int32_t control))      \
  X(DISABLE_CONTROL_ACTION, 0xFE99B66D079CF6BC, void, (std::int32_t group, std::int32_t control,   \
    bool disable))                                                                                 \
  X(ANIMPOSTFX_PLAY, 0x2206BF9A37B7F724, void, (const char* effect, std::int32_t duration,         \
    bool looped))                                                                                  \
  X(PLAY_SOUND_FRONTEND, 0x67C540AA08E4A6F5, void, (std::int32_t soundId, const char* sound,       \
    const char* soundSet, bool p3))                                                                \
  X(GET_SCREEN_RESOLUTION, 0x888D57E407E63624, void, (std::int32_t* width, std::int32_t* height))  \
  X(SET_TEXT_FONT, 0x66E0276CC5F6B9DA, void, (std::int32_t font))                                  \
  X(SET_TEXT_SCALE, 0x07C837F9A01C34C9, void, (float scale, float size))                           \
  X(SET_TEXT_COLOUR, 0xBE6B23FFA53FB442, void, (std::int32_t red, std::int32_t green,              \
    std::int32_t blue, std::int32_t alpha))                                                        \
  X(SET_TEXT_WRAP, 0x63145D9C883A1A70, void, (float start, float end))                             \
  X(SET_TEXT_CENTRE, 0xC02F4DBFB51D988B, void, (bool centre))                                      \
  X(SET_TEXT_DROPSHADOW, 0x465C84BC39F1C351, void, (std::int32_t distance, std::int32_t red,       \
    std::int32_t green, std::int32_t blue, std::int32_t alpha))                                    \
  X(SET_TEXT_EDGE, 0x441603240D202FA6, void, (std::int32_t p0, std::int32_t red,                   \
    std::int32_t green, std::int32_t blue, std::int32_t alpha))                                    \
  X(BEGIN_TEXT_COMMAND_DISPLAY_TEXT, 0x25FBB336DF1804CB, void, (const char* label))                \
  X(ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME, 0x6C188BE134E074AA, void, (const char* text))        \
  X(END_TEXT_COMMAND_DISPLAY_TEXT, 0xCD015E5BB0D96A57, void, (float x, float y))                   \
  X(BEGIN_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING, 0x521FB041D93DD0E4, void,                  \
    (const char* label))                                                                           \
  X(END_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING, 0x9040DFB09BE75706, std::int32_t,             \
    (float x, float y))                                                                            \
  X(GET_RENDERED_CHARACTER_HEIGHT, 0xDB88A37483346780, float, (float size, std::int32_t font))     \
  X(DRAW_RECT, 0x3A618A217E5154F0, void, (float x, float y, float width, float height,             \
    std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t alpha))                  \
  X(BEGIN_TEXT_COMMAND_THEFEED_POST, 0x202709F4C58A0424, void, (const char* label))                \
  X(END_TEXT_COMMAND_THEFEED_POST_TICKER, 0x2ED7843F8F801023, std::int32_t,                        \
    (bool blink, bool showInBrief))
// clang-format on

enum class Native : std::uint8_t {
// Each list entry becomes one enumerator, in list order, so an id's value is its row:
// PLAYER_PED_ID is 0 and GET_VEHICLE_PED_IS_USING is 1. The catalogue below is built from the same
// list in the same order, which is what lets nativeInfo index it directly. The underlying type
// holds 0 to 255, so a list of more than 256 entries fails to build.
#define QUILLON_NATIVE_ID(name, hash, Result, params) name,
  QUILLON_NATIVES(QUILLON_NATIVE_ID)
#undef QUILLON_NATIVE_ID
};

// A signature's kinds, one letter per slot (host/slots.h): i integer or handle, b boolean,
// f float, s string, p address of a 32-bit integer written by the native; result v none, i, b or f.
template <class Signature> struct KindsOf;
// This is matched by the function type pasted from a list entry's result and parameters: float and
// (Entity entity) give float(Entity entity). Parameter names vanish in the type, so only the types
// decide the kinds.
template <class Result, class... Args> struct KindsOf<Result(Args...)> {
  // slotKind gives '?' for a type that no slot carries. The fold checks every parameter and the
  // result, so such a native stops the build here instead of being pushed or read in the wrong
  // form.
  static_assert(((slotKind<Args>() != '?') && ...) && slotKind<Result>() != '?',
                "a native's parameter or result has a type no slot carries");
  // The array ends in a NUL so it reads as a C string. A native without parameters gets only the
  // NUL, the empty kind string. There is one array per distinct signature, and catalogue rows keep
  // pointers into it, so natives with the same signature share it.
  static constexpr char args[] = {slotKind<Args>()..., '\0'};
  static constexpr char result = slotKind<Result>();
};

// Holds one catalogue row per native, fixed at compile time, so templates can read a native's hash
// and kinds as constants.
struct NativeInfo {
  // Equal to the row's index in nativeCatalogue, because both follow the list's order.
  Native id;
  // Handed to nativeInit before any argument is pushed.
  std::uint64_t hash;
  // The list name turned into a string by the preprocessor, for example "PLAYER_PED_ID".
  const char* name;
  const char* args; // one kind letter per argument slot
  // The result's kind letter, 'v' when the native returns nothing. The wrappers use it to decide
  // whether a result is read.
  char result;
  // Counts the kind letters up to the NUL: IS_PED_IN_VEHICLE's three parameters give 3, and
  // PLAYER_PED_ID gives 0.
  constexpr int argCount() const { return static_cast<int>(std::string_view(args).size()); }
};

// Each row takes its kinds from KindsOf over the pasted signature, so a row exists only if every
// type in it has a slot kind.
inline constexpr NativeInfo nativeCatalogue[] = {
#define QUILLON_NATIVE_INFO(name, hash, Result, params)                                            \
  {Native::name, hash, #name, KindsOf<Result params>::args, KindsOf<Result params>::result},
    QUILLON_NATIVES(QUILLON_NATIVE_INFO)
#undef QUILLON_NATIVE_INFO
};
// The row count is taken from the array itself: 36 with the list as it stands. That is one per
// entry, and one more than the largest Native value.
inline constexpr int nativeCount = static_cast<int>(std::size(nativeCatalogue));

// Indexes directly by the id's value, with no search, and works at compile time. It is right only
// while the enum and the catalogue come from the same list in the same order. An id cast from a
// number at or past nativeCount has no row.
constexpr const NativeInfo& nativeInfo(Native id) { return nativeCatalogue[static_cast<int>(id)]; }
