// quillon-sim given bad input: each row exits with 2 and a message that names the problem (and
// for a scenario fault, the file and line).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "sim/core/temp_dir.h"
#include "testkit/shell.h"

namespace fs = std::filesystem;

namespace {

// The command line goes through the shell, which splits the arguments; Outcome carries the exit
// code and the printed output.
Outcome runSim(const std::string& arguments) {
  return runShell(std::string(QUILLON_SIM_PATH) + " " + arguments);
}

// One row of the table; each row must exit with 2 and print a message that contains its text.
struct SimCase {
  const char* name;
  const char* scenario; // written to bad.toml; null: none
  const char* arguments;
  // message only has to appear somewhere in the output, not be all of it.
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

// TempDir::Enter makes the fresh folder the working folder, so the relative name bad.toml in each
// row's arguments means the file written here.
TEST(SimBadInputTest, ExitsWithTwoAndSaysWhatIsWrong) {
  const TempDir dir(TempDir::Enter, "quillon-sim-bad-input");
  for (const SimCase& c : simCases) {
    SCOPED_TRACE(c.name);
    // Removed before every row, so a file written for one row cannot be found by the next; the
    // missing-file row needs no bad.toml at all.
    fs::remove("bad.toml");
    if (c.scenario) std::ofstream("bad.toml") << c.scenario;
    const Outcome outcome = runSim(c.arguments);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
  }
}

// Each file of bad-scenarios/ (which the Windows build is checked against too) with its message.
TEST(SimBadInputTest, EveryBadScenarioFileSaysWhereAndWhat) {
  // Keyed by file name. A message that ends in "\n" also checks that nothing is printed after it
  // on that line.
  const std::map<std::string, std::string> messages = {
      {"check-that-never-holds.toml",
       "check-that-never-holds.toml:5: reserve = inf can never hold: no value is infinite"},
      {"event-after-the-last-frame.toml",
       "event-after-the-last-frame.toml:5: at = 2 s is after the last frame: the run lasts 2 s, "
       "its last frame starts at 1.9999 s\n"},
      {"event-before-the-start.toml",
       "event-before-the-start.toml:4: at = -1 is out of range (0 to 86400)\n"},
      {"fraction-for-a-whole-number.toml",
       "fraction-for-a-whole-number.toml:3: startTick = 1.5 is not a whole number\n"},
      {"key-code-out-of-range.toml",
       "key-code-out-of-range.toml:5: keyTap = 256 is not a Windows key code"},
      {"leave-on-foot.toml",
       "leave-on-foot.toml:12: leave = true cannot happen at 1 s: the player is on foot "
       "already\n"},
      {"missing-ini-file.toml",
       "missing-ini-file.toml:3: iniFile = \"no-such-quillon.ini\": no such file"},
      {"not-toml.toml", "not-toml.toml:3: "},
      {"typo-in-a-key.toml", "typo-in-a-key.toml:5: unknown key \"keyTapp\" in [[event]]; did you "
                             "mean \"keyTap\"?\n"},
      {"unknown-vehicle.toml", "unknown-vehicle.toml:4: no vehicle named \"van\""},
      {"wrong-type.toml", "wrong-type.toml:2: duration = \"ten\" is not a number\n"},
  };
  // Every file in the folder must have an entry in messages; the ASSERT_NE below fails for a new
  // bad scenario that has none.
  for (const fs::directory_entry& file : fs::directory_iterator(QUILLON_BAD_SCENARIOS)) {
    const std::string name = file.path().filename().string();
    SCOPED_TRACE(name);
    const auto message = messages.find(name);
    ASSERT_NE(message, messages.end()) << "a bad scenario without its message here";
    // The command runs inside the folder and gets the bare name, so each message starts with that
    // name and not a full path.
    const Outcome outcome = runShell(std::string("cd ") + QUILLON_BAD_SCENARIOS + " && " +
                                     QUILLON_SIM_PATH + " run " + name);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(outcome.output.find(message->second), std::string::npos) << outcome.output;
  }
}
