// plugin/keyboard.h - key state table written by the hook's keyboard thread, read by the script.
#pragma once
#include <atomic>
#include <cstdint>

// Each field is one aligned 32-bit word; the handler and the script share it without a lock.
// altDown and wasDown are stored and never read: each entry keeps the whole message, in the
// documented layout of the table (tickCount, altDown, wasDown, isUp first).
struct KeyState {
  std::atomic<std::uint32_t> tickCount;
  std::atomic<std::int32_t> altDown;
  std::atomic<std::int32_t> wasDown;
  std::atomic<std::int32_t> isUp;
  // Nonzero once a message has come since load or the last reset. Without it an untouched entry
  // would read as held whenever the clock is below 5000 ms, as it is right after the 2^32 wrap.
  std::atomic<std::int32_t> heard;
};

extern KeyState keyStates[255];

void onKeyboardMessage(std::uint32_t key, std::uint16_t repeats, std::uint8_t scanCode,
                       std::int32_t isExtended, std::int32_t isWithAlt, std::int32_t wasDownBefore,
                       std::int32_t isUpNow);
bool isKeyDown(std::uint32_t key);
bool isKeyJustUp(std::uint32_t key);
void resetKeyState(std::uint32_t key);
