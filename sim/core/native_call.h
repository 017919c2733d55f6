// sim/core/native_call.h - the native call the hook's init/push/call protocol builds.
// Errors: nothing here fails.
#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <tuple>

// The native call being made, as the hook's protocol builds it: nativeInit names it, each
// nativePush64 adds an argument slot, nativeCall answers it into result.
struct NativeCall {
  static constexpr std::uint32_t notStarted = 0x80000000u; // argCount from a call to the next init
  std::uint64_t hash = 0;
  std::uint32_t argCount = notStarted;   // every push counts, even beyond the slots kept
  std::array<std::uint64_t, 256> args{}; // pushes beyond these wrap: such a call is refused anyway
  std::uint64_t result = 0;

  void init(std::uint64_t native) {
    hash = native;
    argCount = 0;
  }
  // A push lands at the low byte of the count, read on its own, and the count steps in place: a
  // few instructions, for the 271 pushes of a boosting pass.
  void push(std::uint64_t slot) {
    static_assert(std::endian::native == std::endian::little &&
                  std::tuple_size_v<decltype(args)> == 256);
    args[*reinterpret_cast<volatile const std::uint8_t*>(&argCount)] = slot;
    ++argCount;
  }
  bool started() const { return argCount < notStarted; }
};
