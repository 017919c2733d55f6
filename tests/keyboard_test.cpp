// Key state table: held for under 5 s after a press, just-up for under 100 ms, across the wrap.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/keys.h"
#include "plugin/keyboard.h"

namespace {
std::atomic<std::uint32_t> now{0};
}
extern "C" std::uint32_t GetTickCount() { return now.load(std::memory_order_relaxed); }

namespace {
void press(std::uint32_t key) { onKeyboardMessage(key, 1, 0, 0, 0, 0, 0); }
void release(std::uint32_t key) { onKeyboardMessage(key, 1, 0, 0, 0, 1, 1); }
} // namespace

class KeyboardTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (std::uint32_t key = 0; key < 255; ++key)
      resetKeyState(key);
    now = 100000;
  }
};

TEST_F(KeyboardTest, HeldForUnderFiveSecondsAfterItsLastMessage) {
  press(keyShift);
  now += 4999;
  EXPECT_TRUE(isKeyDown(keyShift));
  now += 1;
  EXPECT_FALSE(isKeyDown(keyShift));
  press(keyShift); // a repeat message renews it
  EXPECT_TRUE(isKeyDown(keyShift));
  release(keyShift);
  EXPECT_FALSE(isKeyDown(keyShift));
}

TEST_F(KeyboardTest, ReleaseReportedOnceWithinAHundredMilliseconds) {
  press(keyF5);
  now += 60000; // however long it was held
  release(keyF5);
  now += 99;
  EXPECT_TRUE(isKeyJustUp(keyF5));
  EXPECT_FALSE(isKeyJustUp(keyF5)); // the first answer reset the entry
  EXPECT_EQ(keyStates[keyF5].tickCount.load(), 0u);

  release(0x75);
  now += 100;
  EXPECT_FALSE(isKeyJustUp(0x75));
  EXPECT_EQ(keyStates[0x75].isUp.load(), 1); // a stale release is not consumed
}

TEST_F(KeyboardTest, KeysFromTwoHundredFiftyFiveUpAreIgnored) {
  for (std::uint32_t key : {255u, 256u, 0xFFFFFFFFu}) {
    onKeyboardMessage(key, 1, 0, 0, 1, 1, 0);
    EXPECT_FALSE(isKeyDown(key));
    EXPECT_FALSE(isKeyJustUp(key));
    resetKeyState(key); // no entry to touch
  }
  for (const KeyState& entry : keyStates)
    EXPECT_EQ(entry.tickCount.load(), 0u);
  onKeyboardMessage(254, 1, 0, 0, 0, 0, 0);
  EXPECT_TRUE(isKeyDown(254));
}

// Right after the 2^32 wrap the clock is below 5000 ms: a key the plug-in has not heard from since
// load or a reset must still read as up, or Shift+W would boost and F5 switch off on their own.
TEST_F(KeyboardTest, KeyNotHeardFromSinceLoadOrResetIsNeitherHeldNorJustUp) {
  now = 0xFFFFFFFFu - 50;
  press(keyF5);
  release(keyF5);
  EXPECT_TRUE(isKeyJustUp(keyF5)); // consumed: the entry is reset
  press(keyShift);
  resetKeyState(keyShift);
  for (std::uint32_t clock : {0u, 1u, 99u, 4999u, 5000u, 100000u, 0xFFFFFFFFu}) {
    now = clock;
    for (std::uint32_t key : {keyW /* never heard */, keyF5, keyShift /* reset */}) {
      EXPECT_FALSE(isKeyDown(key)) << "key " << key << " at " << clock;
      EXPECT_FALSE(isKeyJustUp(key)) << "key " << key << " at " << clock;
    }
  }
}

TEST_F(KeyboardTest, MessageAtTickZeroCounts) {
  now = 0;
  press(keyW);
  EXPECT_TRUE(isKeyDown(keyW));
  release(keyF5);
  EXPECT_TRUE(isKeyJustUp(keyF5));
}

// A deadline sum would wrap to a small number and read as long past.
TEST_F(KeyboardTest, HeldAndJustUpAcrossTheClockWrap) {
  now = 0xFFFFFFFFu - 2000;
  press(keyShift);
  now += 4000; // wrapped: 1999 ms after it
  EXPECT_TRUE(isKeyDown(keyShift));
  now += 1001;
  EXPECT_FALSE(isKeyDown(keyShift));

  now = 0xFFFFFFFFu - 20;
  release(keyF5);
  now += 90; // wrapped
  EXPECT_TRUE(isKeyJustUp(keyF5));
}

// The handler runs on the hook's thread while the script reads and resets entries.
TEST_F(KeyboardTest, HandlerOnAnotherThreadWhileTheScriptReads) {
  std::atomic<bool> stop{false};
  std::thread keyboard([&] {
    for (int i = 0; !stop; ++i)
      onKeyboardMessage(keyShift + (i & 7), 1, 0, 0, 0, i & 1, i & 1);
  });
  for (int i = 0; i < 100000; ++i) { // a data race here is what ThreadSanitizer reports
    isKeyDown(keyShift + (i & 7));
    isKeyJustUp(keyShift + (i & 7));
    if (i % 100 == 0) resetKeyState(keyShift);
  }
  stop = true;
  keyboard.join();
  press(keyShift);
  EXPECT_TRUE(isKeyDown(keyShift));
}
