// The stand-in host: one script step per frame, a virtual clock, keys, the call log, errors.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "host/keys.h"
#include "sim/core/hook_misuse.h"
#include "sim/core/standin_host.h"

namespace {

template <class T> T& probe(StandInHost& host, const char* name) {
  void* symbol = host.pluginSymbol(name);
  EXPECT_NE(symbol, nullptr) << name;
  return *static_cast<T*>(symbol);
}

} // namespace

TEST(HostTest, LoadingRegistersAndUnloadingUnregisters) {
  World world;
  StandInHost host(world);
  ASSERT_TRUE(host.load(PROBE_PLUGIN_PATH)) << host.error();
  EXPECT_EQ(host.scriptCount(), 1);
  EXPECT_EQ(host.handlerCount(), 1);
  EXPECT_NE(host.scriptModule(), nullptr);
  host.unload();
  EXPECT_EQ(host.scriptCount(), 0);
  EXPECT_EQ(host.handlerCount(), 0);
}

TEST(HostTest, RunsOneScriptStepPerFrameOnTheVirtualClock) {
  World world;
  StandInHost host(world, {.frameMs = 1000.0 / 60.0, .startTick = 5000});
  ASSERT_TRUE(host.load(PROBE_PLUGIN_PATH));
  int& passes = probe<int>(host, "passes");
  std::uint32_t& tickSeen = probe<std::uint32_t>(host, "tickSeen");
  EXPECT_EQ(passes, 0); // nothing runs at load
  const std::uint32_t expectedTicks[] = {5000, 5016, 5033, 5050, 5066, 5083, 5100};
  for (int frame = 0; frame < 7; ++frame) {
    ASSERT_TRUE(host.runFrame()) << host.error();
    EXPECT_EQ(passes, frame + 1);
    EXPECT_EQ(tickSeen, expectedTicks[frame]);
  }
  EXPECT_EQ(host.frame(), 7u);
}

TEST(HostTest, ClockWrapsAtTwoToTheThirtyTwo) {
  World world;
  StandInHost host(world, {.frameMs = 10.0, .startTick = 0xFFFFFFFFu - 15});
  ASSERT_TRUE(host.load(PROBE_PLUGIN_PATH));
  std::uint32_t& tickSeen = probe<std::uint32_t>(host, "tickSeen");
  host.runFrame();
  host.runFrame();
  EXPECT_EQ(tickSeen, 0xFFFFFFFFu - 5);
  host.runFrame();
  EXPECT_EQ(tickSeen, 4u);
}

TEST(HostTest, FreshLoadGetsFreshGlobals) {
  World world;
  StandInHost host(world);
  ASSERT_TRUE(host.load(PROBE_PLUGIN_PATH));
  host.runFrame();
  host.runFrame();
  EXPECT_EQ(probe<int>(host, "passes"), 2);
  host.unload();
  ASSERT_TRUE(host.load(PROBE_PLUGIN_PATH));
  EXPECT_EQ(probe<int>(host, "passes"), 0);
}

TEST(HostTest, CallLogRecordsFrameTickNativeAndResult) {
  World world;
  world.playerPed = 42;
  StandInHost host(world, {.frameMs = 20.0, .startTick = 1000});
  ASSERT_TRUE(host.load(PROBE_PLUGIN_PATH));
  host.runFrame();
  host.runFrame();
  const auto& log = host.natives().log;
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].frame, 1u);
  EXPECT_EQ(log[1].tick, 1020u);
  EXPECT_STREQ(log[1].native->name, "PLAYER_PED_ID");
  EXPECT_EQ(log[1].result, 42u);
  EXPECT_EQ(probe<std::uint32_t>(host, "pedSeen"), 42u);
}

TEST(HostTest, KeysReachTheHandlerFromAnyThread) {
  World world;
  StandInHost host(world);
  ASSERT_TRUE(host.load(PROBE_PLUGIN_PATH));
  host.sendKey(keyF5, true);
  EXPECT_EQ(probe<std::uint32_t>(host, "lastKey"), keyF5);
  std::thread other([&] {
    for (int i = 0; i < 1000; ++i)
      host.sendKey(keyShift, i % 2 == 0);
  });
  for (int i = 0; i < 50; ++i)
    host.runFrame();
  other.join();
  EXPECT_EQ(probe<int>(host, "keyMessages"), 1001);
  EXPECT_TRUE(host.ok());
}

TEST(HostTest, MisusedNativesStopTheRunWithAClearError) {
  struct Case {
    int misuse;
    const char* message;
  };
  const Case cases[] = {
      {1, "unknown native hash 0x1234567890ABCDEF"},
      {2, "SET_TEXT_FONT (0x66E0276CC5F6B9DA) called with 2 arguments; it takes 1"},
      {3, "nativeInit(0xD80958FC74E988A6) called outside the script"},
  };
  for (const Case& c : cases) {
    World world;
    StandInHost host(world);
    ASSERT_TRUE(host.load(PROBE_PLUGIN_PATH));
    probe<int>(host, "misuse") = c.misuse;
    host.sendKey(keyA, true);
    bool ran = true;
    for (int frame = 0; frame < 3 && ran; ++frame)
      ran = host.runFrame();
    EXPECT_FALSE(ran) << c.message;
    EXPECT_EQ(host.error(), c.message);
    EXPECT_LE(probe<int>(host, "passes"), 1); // the script is not resumed after the error
  }
}

// A script that never waits is stopped at the bound on one frame's native calls, whether its
// calls are logged (the careful way) or not (the short way), naming the last natives it called;
// the log holds no more than the bound.
TEST(HostTest, AScriptThatNeverWaitsStopsTheRunAtTheBound) {
  for (const bool logging : {true, false}) {
    SCOPED_TRACE(logging ? "logged" : "not logged");
    World world;
    StandInHost host(world);
    ASSERT_TRUE(host.load(PROBE_PLUGIN_PATH));
    host.natives().logging = logging;
    probe<int>(host, "misuse") = 4;
    EXPECT_FALSE(host.runFrame());
    EXPECT_EQ(host.error(),
              "the script came to 100000 native calls in one frame without a wait: a loop that "
              "never calls scriptWait (the clock stands still within a frame, so one that waits "
              "for it to move never ends); the last natives it called: PLAYER_PED_ID, "
              "PLAYER_PED_ID, PLAYER_PED_ID, PLAYER_PED_ID, PLAYER_PED_ID, PLAYER_PED_ID, "
              "PLAYER_PED_ID, PLAYER_PED_ID");
    // The pass's first call and the spin's, all but the one at the bound answered.
    EXPECT_EQ(probe<int>(host, "spinCalls") + 1, static_cast<int>(callsWithoutWaitBound) - 1);
    EXPECT_EQ(host.natives().log.size(), logging ? callsWithoutWaitBound - 1 : 0u);
    EXPECT_FALSE(host.runFrame());
    EXPECT_EQ(probe<int>(host, "passes"), 1);
  }
}

// A frame that never ends looks at the run's interrupts: once one is noted, the script stops at
// its next look (at most interruptCheckEvery calls later) and the frame ends with no error.
TEST(HostTest, AnInterruptEndsAFrameTheScriptNeverLeaves) {
  World world;
  StandInHost host(world);
  ASSERT_TRUE(host.load(PROBE_PLUGIN_PATH));
  host.natives().logging = false;
  ASSERT_TRUE(host.runFrame());
  probe<int>(host, "misuse") = 4;
  runInterrupted = [] { return SIGTERM; };
  EXPECT_TRUE(host.runFrame()) << host.error();
  runInterrupted = nullptr;
  EXPECT_EQ(probe<int>(host, "spinCalls") + 1,
            static_cast<int>(CallsWithoutWait::interruptCheckEvery) - 1);
  EXPECT_TRUE(host.runFrame());
  EXPECT_EQ(probe<int>(host, "passes"), 2); // never resumed again
  EXPECT_EQ(host.error(), "");
}

TEST(HostTest, LoadFailureNamesTheFile) {
  World world;
  StandInHost host(world);
  EXPECT_FALSE(host.load("/nonexistent/quillon.so"));
  EXPECT_NE(host.error().find("cannot load /nonexistent/quillon.so"), std::string::npos);
}
