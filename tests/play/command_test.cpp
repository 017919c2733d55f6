// quillon-sim play's command: what it cannot start from is exit 2 with the reason, before it
// listens for its page.
#include <gtest/gtest.h>

#include <filesystem>

#include "sim/core/temp_dir.h"
#include "testkit/shell.h"

TEST(PlayCommand, StartsFromOneScenarioFileOnly) {
  TempDir dir(TempDir::StayOutside, "quillon-play-command");
  std::filesystem::create_directories(dir.file("scenarios"));
  ASSERT_TRUE(dir.write("scenarios/one.toml", "duration = 1\n"));
  const struct {
    std::string path, reason;
  } cases[] = {
      {dir.file("scenarios").string(), "is a folder; play starts from one scenario file"},
      {dir.file("scenarios/").string(), "is a folder"},
      {dir.file("missing.toml").string(), "cannot open the scenario file"},
  };
  for (const auto& c : cases) {
    const Outcome play = runShell(std::string(QUILLON_SIM_PATH) + " play --no-open " + c.path);
    EXPECT_EQ(play.exitCode, 2) << c.path;
    EXPECT_NE(play.output.find(c.path), std::string::npos) << play.output;
    EXPECT_NE(play.output.find(c.reason), std::string::npos) << play.output;
  }
}
