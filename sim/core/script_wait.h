// sim/core/script_wait.h - when a script that called scriptWait(ms) runs again, in both stand-in
// hosts: at the first frame whose clock has come to the wait's start plus ms, as the game
// counts a wait in its own clock (so at 2,000 frames a second, a wait of 1 ms skips a frame).
// Errors: nothing here fails.
#pragma once
#include <cstdint>
#include <optional>

inline std::uint32_t wakeTick(std::uint32_t now, std::uint32_t milliseconds) {
  return now + milliseconds; // wraps with the clock
}

// wake: none before the script's first wait.
inline bool isAwake(std::uint32_t now, std::optional<std::uint32_t> wake) {
  return !wake || static_cast<std::int32_t>(now - *wake) >= 0; // across the 2^32 wrap too
}
