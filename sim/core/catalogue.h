// sim/core/catalogue.h - the natives the stand-in game answers, found by name or by hash.
// Errors: nothing here fails.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/native_list.h"

const NativeInfo* findNative(std::string_view name); // null for an unknown name

// Where a hash lands in a table of nativePlaces: one multiply and a shift, with a multiplier
// chosen at compile time so that no two natives share a place.
constexpr std::size_t nativePlaces = 256;

namespace catalogue_detail {
constexpr std::size_t placeWith(std::uint64_t multiplier, std::uint64_t hash) {
  return static_cast<std::size_t>((hash * multiplier) >> 56);
}
constexpr bool separates(std::uint64_t multiplier) {
  bool taken[nativePlaces] = {};
  for (const NativeInfo& native : nativeCatalogue) {
    bool& place = taken[placeWith(multiplier, native.hash)];
    if (place) return false;
    place = true;
  }
  return true;
}
// Powers of two first, which make the place a plain shift of the hash; then odd multipliers
// with well-mixed bits.
constexpr std::uint64_t findMultiplier() {
  for (int shift = 0; shift < 57; ++shift)
    if (separates(std::uint64_t{1} << shift)) return std::uint64_t{1} << shift;
  std::uint64_t multiplier = 0x9E3779B97F4A7C15u;
  for (int attempt = 0; attempt < 1000; ++attempt, multiplier += 0x6A09E667F3BCC90Au)
    if (separates(multiplier)) return multiplier;
  return 0;
}
} // namespace catalogue_detail

inline constexpr std::uint64_t nativePlaceMultiplier = catalogue_detail::findMultiplier();
static_assert(nativePlaceMultiplier != 0, "no multiplier gives every native a place of its own");

constexpr std::size_t nativePlace(std::uint64_t hash) {
  return catalogue_detail::placeWith(nativePlaceMultiplier, hash);
}
