// plugin/keyboard.cpp - key state table: held for 5 s after a press, just-up for 100 ms.
#include "plugin/keyboard.h"

#include "platform/windows_calls.h"

KeyState keyStates[255];

namespace {
constexpr auto relaxed = std::memory_order_relaxed;

// Elapsed time, not a deadline sum, so a message just before the 2^32 ms wrap still counts.
// The entry is read before the clock so the clock is never older than the entry.
bool isWithin(std::uint32_t messageTick, std::uint32_t milliseconds) {
  return GetTickCount() - messageTick < milliseconds;
}
} // namespace

void onKeyboardMessage(std::uint32_t key, std::uint16_t, std::uint8_t, std::int32_t,
                       std::int32_t isWithAlt, std::int32_t wasDownBefore, std::int32_t isUpNow) {
  if (key >= 255) return;
  KeyState& entry = keyStates[key];
  entry.tickCount.store(GetTickCount(), relaxed);
  entry.altDown.store(isWithAlt, relaxed);
  entry.wasDown.store(wasDownBefore, relaxed);
  entry.isUp.store(isUpNow, relaxed);
  entry.heard.store(1, relaxed);
}

bool isKeyDown(std::uint32_t key) {
  if (key >= 255 || keyStates[key].heard.load(relaxed) == 0) return false;
  const std::uint32_t tick = keyStates[key].tickCount.load(relaxed);
  return isWithin(tick, 5000) && keyStates[key].isUp.load(relaxed) == 0;
}

bool isKeyJustUp(std::uint32_t key) {
  if (key >= 255 || keyStates[key].heard.load(relaxed) == 0) return false;
  const std::uint32_t tick = keyStates[key].tickCount.load(relaxed);
  const bool justUp = isWithin(tick, 100) && keyStates[key].isUp.load(relaxed) != 0;
  if (justUp) resetKeyState(key); // one release is reported once
  return justUp;
}

void resetKeyState(std::uint32_t key) {
  if (key >= 255) return;
  KeyState& entry = keyStates[key];
  entry.heard.store(0, relaxed);
  entry.tickCount.store(0, relaxed);
  entry.altDown.store(0, relaxed);
  entry.wasDown.store(0, relaxed);
  entry.isUp.store(0, relaxed);
}
