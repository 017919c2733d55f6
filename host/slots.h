// host/slots.h - how a native's arguments and result travel in the hook's 64-bit slots.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Integers, booleans and handles fill the low half with the high half zero (-1 is 0xFFFFFFFF);
// a float is its bit pattern in the low half; strings and out-parameters are full addresses.
// Whoever reads a slot looks at the low half only, whatever the high half holds.
inline std::uint64_t toSlot(std::int32_t value) { return static_cast<std::uint32_t>(value); }
inline std::uint64_t toSlot(bool value) { return value ? 1u : 0u; }
inline std::uint64_t toSlot(float value) { return std::bit_cast<std::uint32_t>(value); }
inline std::uint64_t toSlot(const char* text) { return reinterpret_cast<std::uintptr_t>(text); }
inline std::uint64_t toSlot(std::int32_t* out) { return reinterpret_cast<std::uintptr_t>(out); }

template <class T> T fromSlot(std::uint64_t slot) {
  const auto low = static_cast<std::uint32_t>(slot);
  if constexpr (std::is_same_v<T, std::int32_t>)
    return static_cast<std::int32_t>(low);
  else if constexpr (std::is_same_v<T, bool>)
    return low != 0;
  else if constexpr (std::is_same_v<T, float>)
    return std::bit_cast<float>(low);
  else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, std::int32_t*>)
    return reinterpret_cast<T>(static_cast<std::uintptr_t>(slot));
  else
    static_assert(sizeof(T) == 0, "no slot encoding for this type");
}

// A result is read from the first four bytes of the slot the call returns; the rest may be
// anything the game left there.
template <class T> T fromResultSlot(const std::uint64_t* slot) {
  std::uint32_t low;
  std::memcpy(&low, slot, sizeof low);
  return fromSlot<T>(low);
}

// The letter a type has in the natives' argument and result kinds: i integer or handle,
// b boolean, f float, s string, p address of a 32-bit integer the native writes, v nothing.
template <class T> constexpr char slotKind() {
  if constexpr (std::is_same_v<T, std::int32_t>)
    return 'i';
  else if constexpr (std::is_same_v<T, bool>)
    return 'b';
  else if constexpr (std::is_same_v<T, float>)
    return 'f';
  else if constexpr (std::is_same_v<T, const char*>)
    return 's';
  else if constexpr (std::is_same_v<T, std::int32_t*>)
    return 'p';
  else if constexpr (std::is_void_v<T>)
    return 'v';
  else
    return '?';
}

// The type of a kind's letter, for results: the inverse of slotKind.
template <char kind> struct SlotTypeOf;
template <> struct SlotTypeOf<'i'> { using type = std::int32_t; };
template <> struct SlotTypeOf<'b'> { using type = bool; };
template <> struct SlotTypeOf<'f'> { using type = float; };
template <> struct SlotTypeOf<'v'> { using type = void; };
template <char kind> using SlotType = typename SlotTypeOf<kind>::type;
