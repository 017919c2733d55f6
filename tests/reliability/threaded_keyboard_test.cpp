// The hook's keyboard thread and the script at once: one thread floods the plug-in's handler
// while the script runs its passes, asking isKeyDown and isKeyJustUp and resetting entries.
// Under ThreadSanitizer a race in the key table, or between the handler and the host's clock,
// is reported here.
#include <atomic>
#include <thread>

#include "reliability_fixture.h"

TEST_F(ReliabilityTest, KeyboardFloodFromAnotherThreadWhileThePluginRuns) {
  start();
  frames(2);
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> sent{0};
  std::thread keyboard([&] {
    const std::uint32_t keys[] = {keyF5, keyShift, keyW, keyA, 255, 0xFFFFFFFFu};
    for (std::uint64_t i = 0; !stop.load(); ++i) {
      sendKey(keys[i % std::size(keys)], (i / std::size(keys)) % 2 == 0);
      sent.fetch_add(1);
    }
  });
  while (sent.load() < 1000) std::this_thread::yield(); // the flood is under way before frames run
  int switches = 0;
  // At least 3,000 frames, and on until an F5 tap has been acted on: how the two threads
  // interleave is the scheduler's, so the count of frames that takes is not fixed.
  for (int ran = 0; (ran < 3000 || switches == 0) && ran < 300000 && frame(); ++ran)
    switches += !lastFrame().banner.empty();
  stop = true;
  keyboard.join();
  EXPECT_EQ(problem(), "");
  EXPECT_GT(sent.load(), 3000u);
  EXPECT_GT(switches, 0); // F5 taps arrived and were acted on
}
