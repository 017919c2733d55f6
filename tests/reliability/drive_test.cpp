// The world driver in every build: the stored fuzz inputs replayed, and seeded random runs that
// must keep every per-frame rule and between them reach every behaviour of the plug-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "testkit/world_moves.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes; if the file cannot be opened, both stream iterators are at
// end at once and the result is an empty vector.
std::vector<std::uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps a failing input where the fuzzer's replay can pick it up.
std::string keepFailingInput(const std::vector<std::uint8_t>& bytes, int run) {
  // The run index goes into the name, so each failing seeded run gets its own file; the path is
  // made absolute so the printed message points at it whatever folder the reader is in.
  const fs::path path = fs::absolute("world-failure-" + std::to_string(run));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

// Tallies, over every frame of every seeded run, how often each plug-in behaviour showed up; the
// test only needs each tally above zero (passes above 10000), so generated input that stops
// reaching a behaviour fails the test.
struct Reached {
  int passes = 0, boostFrames = 0, doubleStepFrames = 0, banners = 0, switchedOnFrames = 0,
      missingFileFrames = 0, gaugeFrames = 0, soundFrames = 0, lowReserveFrames = 0;
  // Called once after each frame by runWorldInput's callback; each bool adds 0 or 1.
  // missingFileFrames counts frames that show status text while the mod is off, and
  // lowReserveFrames counts frames with the reserve under 20.
  void count(const PluginRun& run) {
    const PluginFrame& f = run.lastFrame();
    passes += run.lastFrameStartedPass();
    boostFrames += f.boostSteps > 0;
    doubleStepFrames += f.boostSteps == 2;
    banners += !f.banner.empty();
    switchedOnFrames += f.modActive;
    missingFileFrames += !f.statusText.empty() && !f.modActive;
    gaugeFrames += f.gaugeFill.has_value();
    soundFrames += !run.world.frame.sounds.empty();
    lowReserveFrames += f.boostLevel < 20.0f;
  }
};

} // namespace

TEST(WorldDriveTest, StoredFuzzInputsKeepEveryRule) {
  int replayed = 0;
  // runWorldInput returns an empty string when every per-frame rule held and the problem text
  // otherwise, so the file path is printed only beside a broken rule.
  for (const auto& entry : fs::directory_iterator(QUILLON_FUZZ_CORPUS "/world_fuzzer")) {
    const std::vector<std::uint8_t> bytes = readBytes(entry.path());
    EXPECT_EQ(runWorldInput(bytes.data(), bytes.size()), "") << entry.path();
    ++replayed;
  }
  // An empty or misplaced corpus folder would otherwise pass with nothing checked.
  EXPECT_GT(replayed, 0);
}

TEST(WorldDriveTest, SeededRandomRunsKeepEveryRuleAndReachEveryBehaviour) {
  // A fixed seed makes the 200 inputs the same in every build, so a failure reproduces; a new seed
  // or count changes which behaviours get reached.
  std::mt19937 random(1);
  Reached reached;
  for (int run = 0; run < 200; ++run) {
    std::vector<std::uint8_t> bytes(400);
    for (std::uint8_t& byte : bytes)
      byte = static_cast<std::uint8_t>(random());
    const std::string problem = runWorldInput(bytes.data(), bytes.size(), {.frames = 1500},
                                              [&](const PluginRun& run) { reached.count(run); });
    ASSERT_EQ(problem, "") << "input kept in " << keepFailingInput(bytes, run);
  }
  EXPECT_GT(reached.passes, 10000);
  EXPECT_GT(reached.boostFrames, 0);
  EXPECT_GT(reached.doubleStepFrames, 0);
  EXPECT_GT(reached.banners, 0);
  EXPECT_GT(reached.switchedOnFrames, 0);
  EXPECT_GT(reached.missingFileFrames, 0);
  EXPECT_GT(reached.gaugeFrames, 0);
  EXPECT_GT(reached.soundFrames, 0);
  EXPECT_GT(reached.lowReserveFrames, 0);
}
