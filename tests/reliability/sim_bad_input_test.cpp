// quillon-sim given bad input: each row exits with 2 and a message that names the problem (and
// for a scenario fault, the file and line).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sim/core/temp_dir.h"
#include "testkit/shell.h"

namespace fs = std::filesystem;

namespace {

Outcome runSim(const std::string& arguments) {
  return runShell(std::string(QUILLON_SIM_PATH) + " " + arguments);
}

struct SimCase {
  const char* name;
  const char* scenario; // written to bad.toml; null: none
  const char* arguments;
  const char* message;
};

const SimCase simCases[] = {
    {"unknown option", "duration = 1.0\n", "run --frobnicate bad.toml",
     "The following argument was not expected: --frobnicate"},
    {"missing file", nullptr, "run absent.toml", "absent.toml"},
    {"typo in a key", "duration = 2.0\n[[event]]\nat = 0.5\nkeyTapp = \"F5\"\n", "run bad.toml",
     "bad.toml:4: unknown key \"keyTapp\" in [[event]]; did you mean \"keyTap\"?"},
    {"event in the past", "duration = 2.0\n[[event]]\nat = -1.0\nkeyTap = \"F5\"\n", "run bad.toml",
     "bad.toml:3: at = -1 is out of range (0 to 86400)"},
    {"negative duration", "duration = -5\n", "run bad.toml",
     "bad.toml:1: duration = -5 is out of range"},
};

} // namespace

TEST(SimBadInputTest, ExitsWithTwoAndSaysWhatIsWrong) {
  const TempDir dir(TempDir::Enter, "quillon-sim-bad-input");
  for (const SimCase& c : simCases) {
    SCOPED_TRACE(c.name);
    fs::remove("bad.toml");
    if (c.scenario) std::ofstream("bad.toml") << c.scenario;
    const Outcome outcome = runSim(c.arguments);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
  }
}
