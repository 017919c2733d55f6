// `quillon-sim ini`: the settings the plug-in's reader ends up with, and the warnings that explain
// them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "host/keys.h"
#include "sim/core/temp_dir.h"
#include "sim/scenario/ini_check.h"
#include "sim/scenario/json.h"

namespace {

// Gives each case a file of its own: a temporary folder holding checked.ini with the given text.
// Members are built in declaration order, so folder must come before path, which is taken from
// folder.file. text is set before the constructor body writes it, and it is kept for failure
// messages.
struct IniFile {
  TempDir folder{TempDir::StayOutside, "quillon-ini-test"};
  std::filesystem::path path = folder.file("checked.ini");
  std::string text;
  explicit IniFile(std::string written) : text(std::move(written)) {
    folder.write("checked.ini", text);
  }
};

// The settings the plug-in read, field by field, and the command's JSON of them.
void expectRead(const IniFile& file, const Settings& expected, const std::string& json) {
  // Checks the settings two ways. checkIniFile reads the file through the plug-in at
  // QUILLON_PLUGIN_PATH, and each field of its result must equal the expected one. The JSON the
  // command printed must then equal settingsJson of those same settings plus a newline.
  IniCheck check;
  std::string error;
  // ASSERT_TRUE in a void helper returns from the helper only, and the calling test goes on to its
  // next checks.
  ASSERT_TRUE(checkIniFile(file.path.string(), QUILLON_PLUGIN_PATH, check, error)) << error;
// This is expanded once per entry of QUILLON_SETTINGS, so every setting in that list is compared,
// including settings added to it later. Only key and field are used, and #key names the ini key in
// the failure message.
#define QUILLON_EXPECT_SETTING(key, field, Type, initial)                                          \
  EXPECT_EQ(check.settings.field, expected.field) << #key << " of\n" << file.text;
  QUILLON_SETTINGS(QUILLON_EXPECT_SETTING)
#undef QUILLON_EXPECT_SETTING
  EXPECT_EQ(json, settingsJson(check.settings) + "\n");
}

} // namespace

// Runs the command with its third argument true, and expectRead compares that output with the
// JSON. Case two shows that the first line wins: useWKey=true followed by useWKey=1 leaves useWKey
// off, and maxVel=250kmh still reads as 250. In case five the lowercase [configuration] is the
// section that is read, so the later [CONFIGURATION] and its infiniteNitro are ignored.
TEST(IniCheckTest, PrintsWhatThePluginReadsAndWarnsAboutWhatPlayersGetWrong) {
  struct Case {
    const char* text;
    Settings read;
    std::vector<std::string> warnings; // each must appear, in this order
  };
  // In case three, F13 leaves the key at F5 and the missing maxVel reads as 0. In case four there
  // is no section at all, so the result is F5, 0 and every switch off.
  const Case cases[] = {
      {"[CONFIGURATION]\nactivateKeyScript=F8\ninfiniteNitro=1\nmaxVel=300\nscreenEffect=1\n"
       "soundEffect=0\nuseWKey= 1 \nallVehicles=1\n",
       Settings{.activationKey = keyF8, .infiniteNitro = true, .maxVel = 300.0f, .screenEffect = true, .soundEffect = false, .useWKey = true, .allVehicles = true},
       {}},
      {"[CONFIGURATION]\nactivateKeyScript=f5\nmaxVel=250kmh\nuseWKey=true\nuseWKey="
       "1\nscreenEffect=1.0\n"
       "soundEffect=on\nallVehicle=1\n",
       Settings{.activationKey = keyF5, .infiniteNitro = false, .maxVel = 250.0f, .screenEffect = false, .soundEffect = false, .useWKey = false, .allVehicles = false},
       {":2: warning: activateKeyScript = \"f5\" matches no key name, so the key stays F5; names "
        "are "
        "case-sensitive: write F5",
        ":3: warning: maxVel = \"250kmh\" reads as 250 km/h; the text after the number is ignored",
        ":4: warning: useWKey = \"true\" reads as off: only 1 switches it on",
        ":5: warning: useWKey appears again (first at line 4); the first one counts",
        ":6: warning: screenEffect = \"1.0\" reads as off",
        ":7: warning: soundEffect = \"on\" reads as off",
        ":8: warning: unknown key \"allVehicle\" is ignored; did you mean \"allVehicles\"?"}},
      {"[CONFIGURATION]\nactivateKeyScript=F13\nscreenEffect=1\nsoundEffect=1\nuseWKey=1\n",
       Settings{.activationKey = keyF5, .infiniteNitro = false, .maxVel = 0.0f, .screenEffect = true, .soundEffect = true, .useWKey = true, .allVehicles = false},
       {"warning: no maxVel: it reads as 0 km/h, so boosting never happens",
        ":2: warning: activateKeyScript = \"F13\" matches no key name, so the key stays F5 "
        "(accepted: "
        "F1-F12, NUMPAD0-NUMPAD9)"}},
      {"activateKeyScript=F6\nmaxVel=300\n",
       Settings{.activationKey = keyF5, .infiniteNitro = false, .maxVel = 0.0f, .screenEffect = false, .soundEffect = false, .useWKey = false, .allVehicles = false},
       {"warning: no [CONFIGURATION] section",
        ":1: warning: activateKeyScript comes before any [CONFIGURATION] section, so it is "
        "ignored"}},
      {"[configuration]\nmaxVel=300\nscreenEffect=1\nsoundEffect=1\nuseWKey=1\n[CONFIGURATION]\n"
       "infiniteNitro=1\n",
       Settings{.activationKey = keyF5, .infiniteNitro = false, .maxVel = 300.0f, .screenEffect = true, .soundEffect = true, .useWKey = true, .allVehicles = false},
       {":6: warning: a second [CONFIGURATION] section (the first is at line 1): the plug-in "
        "reads only the first",
        ":7: warning: infiniteNitro is in a second [CONFIGURATION] section (line 6), which the "
        "plug-in does not read, so it is ignored"}},
  };
  for (const Case& c : cases) {
    const IniFile file(c.text);
    std::ostringstream out, err;
    // Warnings do not change the exit status: each case must exit 0, including the one with seven
    // warnings.
    EXPECT_EQ(runIniCommand(file.path.string(), QUILLON_PLUGIN_PATH, true, out, err), 0);
    expectRead(file, c.read, out.str());
    // Each search starts where the previous warning was found, so the listed warnings must appear
    // in err in the listed order. Other text may lie between them.
    std::size_t from = 0;
    for (const std::string& warning : c.warnings) {
      const std::size_t at = err.str().find(warning, from);
      EXPECT_NE(at, std::string::npos) << "missing: " << warning << "\nin:\n" << err.str();
      if (at != std::string::npos) from = at;
    }
    // Only a case with no listed warnings requires err to be empty; the other cases allow extra
    // lines.
    if (c.warnings.empty()) {
      EXPECT_EQ(err.str(), "") << c.text;
    }
  }
}

// With false the output is a table with one setting per line. Each line has the key padded to a
// column, then the value, the key's code in brackets, and km/h after maxVel. allVehicles is not in
// the file but still gets a line.
TEST(IniCheckTest, PlainOutputNamesEverySetting) {
  const IniFile file("[CONFIGURATION]\nactivateKeyScript=NUMPAD1\nmaxVel=180.5\nscreenEffect=1\n"
                     "soundEffect=1\nuseWKey=0\n");
  std::ostringstream out, err;
  EXPECT_EQ(runIniCommand(file.path.string(), QUILLON_PLUGIN_PATH, false, out, err), 0);
  const std::string text = out.str();
  for (const char* line : {"activateKeyScript  NUMPAD1 (0x61)", "maxVel             180.5 km/h",
                           "useWKey            off (boost with Shift)", "allVehicles        off"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// A path that cannot be read as a file exits with 2, whether it is missing (with a message naming
// the path) or a directory. out and err are reused, so only the exit code is checked for the
// second call.
TEST(IniCheckTest, UnreadableFileIsExitTwo) {
  std::ostringstream out, err;
  EXPECT_EQ(runIniCommand("/nonexistent/quillon.ini", QUILLON_PLUGIN_PATH, false, out, err), 2);
  EXPECT_EQ(err.str(), "quillon-sim: cannot read /nonexistent/quillon.ini: no such file\n");
  const TempDir folder(TempDir::StayOutside);
  EXPECT_EQ(runIniCommand(folder.path().string(), QUILLON_PLUGIN_PATH, false, out, err), 2);
}

// Unlike the test above, err must equal exactly the listed warnings, each preceded by the path.
TEST(IniCheckTest, WarningsComeFromTheReadersOwnViewOfTheFile) {
  struct Case {
    std::string text;
    Settings read;
    std::vector<std::string> warnings; // exactly these, in this order
  };
  // A byte order mark of FF FE, then each ASCII byte followed by a zero byte: the same text as
  // little-endian UTF-16, with CRLF line ends.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("[CONFIGURATION]\r\nmaxVel=300\r\nuseWKey=1\r\n"))
    utf16 += std::string{c, '\0'};
  // In the third case, 1e999 overflows to infinity and is shown as inf. In the fourth case, the
  // bare maxVel line reads as empty, so maxVel is 0 even though maxVel=300 follows it.
  const Case cases[] = {
      // UTF-16: the section and keys are found, as the plug-in finds them.
      {utf16,
       Settings{.activationKey = keyF5, .infiniteNitro = false, .maxVel = 300.0f, .screenEffect = false, .soundEffect = false, .useWKey = true, .allVehicles = false},
       {"warning: no screenEffect: it reads as off (0), not as the default on",
        "warning: no soundEffect: it reads as off (0), not as the default on"}},
      // A misspelt section after ours: its keys are in it, not "outside" anything.
      {"[CONFIGURATION]\nmaxVel=300\n[CONFIGURATON]\nuseWKey=1\n",
       Settings{.activationKey = keyF5, .infiniteNitro = false, .maxVel = 300.0f, .screenEffect = false, .soundEffect = false, .useWKey = false, .allVehicles = false},
       {"warning: no screenEffect: it reads as off (0), not as the default on",
        "warning: no soundEffect: it reads as off (0), not as the default on",
        "warning: no useWKey: it reads as off (0), not as the default on",
        ":3: warning: section [CONFIGURATON] is not [CONFIGURATION]; its keys are ignored",
        ":4: warning: useWKey is in section [CONFIGURATON] (line 3), not in [CONFIGURATION], so "
        "it is ignored"}},
      // Infinity cannot be a JSON number; it is given as a string.
      {"[CONFIGURATION]\nmaxVel=1e999\nscreenEffect=0\nsoundEffect=0\nuseWKey=0\nmaxVel\n",
       Settings{.activationKey = keyF5, .infiniteNitro = false, .maxVel = INFINITY, .screenEffect = false, .soundEffect = false, .useWKey = false, .allVehicles = false},
       {":2: warning: maxVel = \"1e999\" reads as inf km/h: the boost has no top speed",
        ":6: warning: maxVel appears again (first at line 2); the first one counts"}},
      {"[CONFIGURATION]\nmaxVel\nmaxVel=300\nscreenEffect=0\nsoundEffect=0\nuseWKey=0\n",
       Settings{.activationKey = keyF5, .infiniteNitro = false, .maxVel = 0.0f, .screenEffect = false, .soundEffect = false, .useWKey = false, .allVehicles = false},
       {":2: warning: maxVel has no '=': the plug-in reads it as empty, and no later maxVel line "
        "counts",
        ":2: warning: maxVel = \"\" reads as 0 km/h, so boosting never happens",
        ":3: warning: maxVel appears again (first at line 2); the first one counts"}},
  };
  for (const Case& c : cases) {
    const IniFile file(c.text);
    std::ostringstream out, err;
    EXPECT_EQ(runIniCommand(file.path.string(), QUILLON_PLUGIN_PATH, true, out, err), 0);
    expectRead(file, c.read, out.str());
    std::string expected;
    for (const std::string& warning : c.warnings)
      expected += file.path.string() + (warning.starts_with(":") ? "" : ": ") + warning + "\n";
    EXPECT_EQ(err.str(), expected) << c.text;
  }
}

TEST(IniCheckTest, RepeatedWarningsAreCountedNotAllShown) {
  std::string text = "[CONFIGURATION]\nmaxVel=300\nscreenEffect=1\nsoundEffect=1\nuseWKey=1\n";
  for (int i = 0; i < 1000; ++i)
    text += "key" + std::to_string(i) + "=1\n";
  const IniFile file(text);
  std::ostringstream out, err;
  EXPECT_EQ(runIniCommand(file.path.string(), QUILLON_PLUGIN_PATH, false, out, err), 0);
  std::istringstream lines(err.str());
  std::vector<std::string> warnings;
  for (std::string line; std::getline(lines, line);)
    warnings.push_back(line);
  ASSERT_EQ(warnings.size(), 11u) << err.str();
  EXPECT_EQ(warnings[0], file.path.string() + ":6: warning: unknown key \"key0\" is ignored");
  EXPECT_EQ(warnings[10], file.path.string() + ": warning: 990 more unknown keys not shown");
}
