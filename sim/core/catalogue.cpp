// sim/core/catalogue.cpp - the native table and its lookups.
#include "sim/core/catalogue.h"

#include <algorithm>
#include <array>

#define ENTRY(name, hash, args, result)                                                            \
  { Native::name, hash, #name, args, result }
const NativeInfo nativeCatalogue[nativeCount] = {
    ENTRY(PLAYER_PED_ID, 0xD80958FC74E988A6, "", 'i'),
    ENTRY(GET_VEHICLE_PED_IS_USING, 0x6094AD011A2EA87D, "i", 'i'),
    ENTRY(GET_PLAYERS_LAST_VEHICLE, 0xB6997A7EB3F5C8C0, "", 'i'),
    ENTRY(DOES_ENTITY_EXIST, 0x7239B21A38F536BA, "i", 'b'),
    ENTRY(IS_PLAYER_DEAD, 0x424D4687FA1E5652, "i", 'b'),
    ENTRY(IS_ENTITY_DEAD, 0x5F9532F3B5CC2551, "i", 'b'),
    ENTRY(IS_PED_IN_VEHICLE, 0xA3EE4A07279BB9DB, "iib", 'b'),
    ENTRY(IS_PED_IN_ANY_PLANE, 0x5FFF4CFC74D8FB80, "i", 'b'),
    ENTRY(IS_PED_IN_ANY_HELI, 0x298B91AE825E5705, "i", 'b'),
    ENTRY(IS_PED_IN_ANY_BOAT, 0x2E0E1C2B4F6CB339, "i", 'b'),
    ENTRY(IS_PED_IN_ANY_TRAIN, 0x6F972C1AB75A1ED0, "i", 'b'),
    ENTRY(GET_ENTITY_SPEED, 0xD5037BA82E12416F, "i", 'f'),
    ENTRY(IS_ENTITY_IN_AIR, 0x886E37EC497200B6, "i", 'b'),
    ENTRY(IS_VEHICLE_ON_ALL_WHEELS, 0xB104CD1BABF302E2, "i", 'b'),
    ENTRY(SET_VEHICLE_FORWARD_SPEED, 0xAB54A438726D25D5, "if", 'v'),
    ENTRY(IS_CONTROL_PRESSED, 0xF3A21BCD95725A4A, "ii", 'b'),
    ENTRY(DISABLE_CONTROL_ACTION, 0xFE99B66D079CF6BC, "iib", 'v'),
    ENTRY(ANIMPOSTFX_PLAY, 0x2206BF9A37B7F724, "sib", 'v'),
    ENTRY(PLAY_SOUND_FRONTEND, 0x67C540AA08E4A6F5, "issb", 'v'),
    ENTRY(GET_SCREEN_RESOLUTION, 0x888D57E407E63624, "pp", 'v'),
    ENTRY(SET_TEXT_FONT, 0x66E0276CC5F6B9DA, "i", 'v'),
    ENTRY(SET_TEXT_SCALE, 0x07C837F9A01C34C9, "ff", 'v'),
    ENTRY(SET_TEXT_COLOUR, 0xBE6B23FFA53FB442, "iiii", 'v'),
    ENTRY(SET_TEXT_WRAP, 0x63145D9C883A1A70, "ff", 'v'),
    ENTRY(SET_TEXT_CENTRE, 0xC02F4DBFB51D988B, "b", 'v'),
    ENTRY(SET_TEXT_DROPSHADOW, 0x465C84BC39F1C351, "iiiii", 'v'),
    ENTRY(SET_TEXT_EDGE, 0x441603240D202FA6, "iiiii", 'v'),
    ENTRY(BEGIN_TEXT_COMMAND_DISPLAY_TEXT, 0x25FBB336DF1804CB, "s", 'v'),
    ENTRY(ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME, 0x6C188BE134E074AA, "s", 'v'),
    ENTRY(END_TEXT_COMMAND_DISPLAY_TEXT, 0xCD015E5BB0D96A57, "ff", 'v'),
    ENTRY(BEGIN_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING, 0x521FB041D93DD0E4, "s", 'v'),
    ENTRY(END_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING, 0x9040DFB09BE75706, "ff", 'i'),
    ENTRY(GET_RENDERED_CHARACTER_HEIGHT, 0xDB88A37483346780, "fi", 'f'),
    ENTRY(DRAW_RECT, 0x3A618A217E5154F0, "ffffiiii", 'v'),
    ENTRY(BEGIN_TEXT_COMMAND_THEFEED_POST, 0x202709F4C58A0424, "s", 'v'),
    ENTRY(END_TEXT_COMMAND_THEFEED_POST_TICKER, 0x2ED7843F8F801023, "bb", 'i'),
};
#undef ENTRY

namespace {

// Open addressing over the low bits of the hash: one probe for nearly every call.
struct HashIndex {
  static constexpr std::size_t size = 128;
  std::array<const NativeInfo*, size> slots{};
  HashIndex() {
    for (const NativeInfo& info : nativeCatalogue) {
      std::size_t at = info.hash % size;
      while (slots[at])
        at = (at + 1) % size;
      slots[at] = &info;
    }
  }
  const NativeInfo* find(std::uint64_t hash) const {
    for (std::size_t at = hash % size;; at = (at + 1) % size)
      if (!slots[at] || slots[at]->hash == hash) return slots[at];
  }
};

const HashIndex hashIndex;

} // namespace

const NativeInfo* findNative(std::uint64_t hash) { return hashIndex.find(hash); }

const NativeInfo* findNative(std::string_view name) {
  const auto found = std::find_if(std::begin(nativeCatalogue), std::end(nativeCatalogue),
                                  [&](const NativeInfo& info) { return info.name == name; });
  return found == std::end(nativeCatalogue) ? nullptr : found;
}

const NativeInfo& nativeInfo(Native id) { return nativeCatalogue[static_cast<int>(id)]; }
