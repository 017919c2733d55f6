// The timeline's explanations of what the game would not show: a boost held and refused (and
// why, for the keys and the pad), a boost held at maxVel told once and only between its steps,
// the settings file's warnings at the pass that reads it, and a tap a long frame hides.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/scenario/ini_check.h"
#include "sim/scenario/runner.h"
#include "sim/scenario_file/scenario_file.h"

namespace {

// Switched on at 0.2 s in a car at 72 km/h, the banner gone by 1.3 s; each case adds its own lines.
std::string drive(const std::string& ini, const std::string& more, double frameMs = 1000.0 / 60) {
  return "duration = 4\nframeMs = " + std::to_string(frameMs) + "\nini = \"\"\"\n" + ini +
         "\"\"\"\n[[vehicle]]\nname = \"car\"\nspeed = 20\ncruiseSpeed = 20\n"
         "[[vehicle]]\nname = \"dinghy\"\nkind = \"boat\"\nspeed = 10\n"
         "[player]\nvehicle = \"car\"\nthrottle = true\n[[event]]\nat = 0.2\nkeyTap = \"F5\"\n" +
         more;
}

const std::string fullIni = "[CONFIGURATION]\nactivateKeyScript=F5\ninfiniteNitro=0\nmaxVel=300\n"
                            "screenEffect=1\nsoundEffect=1\nuseWKey=1\nallVehicles=0\n";

std::vector<std::string> timeline(const std::string& toml) {
  const Scenario scenario = parseScenario(toml, "t.toml");
  const RunResult result =
      runScenario(scenario, {.pluginPath = QUILLON_PLUGIN_PATH,
                             .keepHistory = true,
                             .explainSettings = iniWarningTexts});
  EXPECT_EQ(result.setupError + result.pluginError, "");
  std::vector<std::string> lines;
  for (const TimelineEntry& entry : result.timeline)
    lines.push_back(std::to_string(entry.frame) + " " + entry.kind + ": " + entry.text);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

struct Explained {
  const char* name;
  std::string toml;
  std::vector<std::string> said;    // each in some line, in this order
  std::vector<std::string> notSaid; // in no line
};

class TimelineExplainsTest : public ::testing::TestWithParam<Explained> {};

TEST_P(TimelineExplainsTest, SaysWhatTheGameWouldNotShow) {
  const Explained& c = GetParam();
  const std::string all = joined(timeline(c.toml));
  std::size_t from = 0;
  for (const std::string& text : c.said) {
    const std::size_t at = all.find(text, from);
    ASSERT_NE(at, std::string::npos) << "missing \"" << text << "\" after offset " << from << " in\n" << all;
    from = at + text.size();
  }
  for (const std::string& text : c.notSaid)
    EXPECT_EQ(all.find(text), std::string::npos) << "\"" << text << "\" in\n" << all;
}

const Explained explained[] = {
    {"ReserveEmpty",
     drive(fullIni, "[[event]]\nat = 1.0\nkeyDown = [\"SHIFT\", \"W\"]\n"),
     {"60 refused: boost held (Shift+W) but refused for 0.27 s: the banner is up: the plug-in's "
      "loop posts it for a second, and neither that loop nor the pass that ends it runs the "
      "boost update",
      "76 boost: boosting for 0.83 s: 50 steps, reserve 100.0 -> 0.0",
      "126 refused: boost held (Shift+W) but refused for 1.90 s: reserve empty"},
     {"held at maxVel"}},
    // Held on the pad, the empty reserve refills a step every 12 passes: the pass a refill lands
    // in was refused on the reserve the boost update saw, before the refill, and the next steps.
    {"RefillsBetweenRefusals",
     drive(fullIni, "[[event]]\nat = 1.0\ncontrolDown = 191\n"),
     {"76 boost: boosting for 0.90 s: 54 steps, reserve 100.0 -> 0.0",
      "137 refused: boost held (the pad's A) but refused for 0.18 s: reserve empty",
      "148 boost: boosting for 0.02 s: 1 step, reserve 2.0 -> 0.0"},
     {"no check after"}},
    {"InTheAirThenNotOnAllWheels",
     drive(fullIni, "[[event]]\nat = 1.5\ninAir = true\n[[event]]\nat = 2.0\ninAir = false\n"
                    "onAllWheels = false\n[[event]]\nat = 1.5\nkeyDown = [\"SHIFT\", \"W\"]\n"
                    "[[event]]\nat = 2.5\nkeyUp = [\"SHIFT\", \"W\"]\n"),
     {"90 refused: boost held (Shift+W) but refused for 0.50 s: in the air",
      "120 refused: boost held (Shift+W) but refused for 0.50 s: not on all wheels"},
     {"boosting for"}},
    {"ABoatWithoutAllVehicles",
     drive(fullIni, "[[event]]\nat = 1.0\nswitchTo = \"dinghy\"\n[[event]]\nat = 1.5\n"
                    "controlDown = 191\n[[event]]\nat = 2.0\ncontrolUp = 191\n"),
     {"90 refused: boost held (the pad's A) but refused for 0.50 s: in a boat, which "
      "allVehicles=0 leaves out"},
     {"boosting for"}},
    {"StandingStill",
     drive(fullIni, "[[event]]\nat = 1.0\nspeed = 0\nthrottle = false\nbrake = true\n"
                    "[[event]]\nat = 1.5\nkeyDown = [\"SHIFT\", \"W\"]\n"
                    "[[event]]\nat = 2.0\nkeyUp = [\"SHIFT\", \"W\"]\n"),
     {"90 refused: boost held (Shift+W) but refused for 0.50 s: standing still"},
     {"boosting for"}},
    {"AboveMaxVelWithoutAStep",
     drive(fullIni, "[[event]]\nat = 1.0\nspeed = 90\ncruiseSpeed = 90\n[[event]]\nat = 1.5\n"
                    "keyDown = [\"SHIFT\", \"W\"]\n[[event]]\nat = 2.0\nkeyUp = [\"SHIFT\", \"W\"]\n"),
     {"90 refused: boost held (Shift+W) but refused for 0.50 s: above maxVel (300 km/h)"},
     {"boosting for"}},
    // Coasting at 300 km/h, each step takes the car past maxVel and it slows back under it: one
    // line for the whole boost, not one per step, as long as its steps, and held at maxVel only
    // between them; the frames above maxVel after the last step are a refusal.
    {"HeldAtMaxVelIsOneLine",
     drive("[CONFIGURATION]\nactivateKeyScript=F5\ninfiniteNitro=1\nmaxVel=300\nuseWKey=1\n",
           "[[event]]\nat = 1.0\nspeed = 83.3\nthrottle = false\n[[event]]\nat = 1.5\n"
           "keyDown = [\"SHIFT\", \"W\"]\n[[event]]\nat = 3.0\nkeyUp = [\"SHIFT\", \"W\"]\n"),
     {"90 boost: boosting for 0.60 s: 2 steps, reserve 100.0 -> 100.0, 297 km/h -> 306 km/h, held "
      "at maxVel in 34 frames between",
      "126 refused: boost held (Shift+W) but refused for 0.90 s: above maxVel (300 km/h)"},
     {"boost: boosting for 0.02 s"}},
    // The file gone while maxVel is low: the loop of its message holds the boost update back,
    // and the update it runs once a second refuses too. Both are said.
    {"MissingFileAndLowMaxVel",
     drive("[CONFIGURATION]\nactivateKeyScript=F5\nmaxVel=50\nuseWKey=1\n",
           "[[event]]\nat = 1.5\nremoveIni = true\n[[event]]\nat = 1.6\n"
           "keyDown = [\"SHIFT\", \"W\"]\n"),
     {"quillon.ini gone",
      "96 refused: boost held (Shift+W) but refused for 2.40 s: quillon.ini is missing: the "
      "plug-in's loop shows its message a second at a time and runs no boost update meanwhile; "
      "the boost update it ran between refused: above maxVel (50 km/h)"},
     {"boosting for"}},
    // Keys and pad held together, each refused for the same reason: both named.
    {"KeysAndPadTogether",
     drive(fullIni, "[[event]]\nat = 1.5\ninAir = true\nkeyDown = [\"SHIFT\", \"W\"]\n"
                    "controlDown = 191\n[[event]]\nat = 2.0\nkeyUp = [\"SHIFT\", \"W\"]\n"),
     {"90 refused: boost held (Shift+W and the pad's A) but refused for 0.50 s: in the air",
      "120 refused: boost held (the pad's A) but refused for 2.00 s: in the air"},
     {"boosting for"}},
    {"SettingsWarningsWhereTheFileIsRead",
     drive("[CONFIGURATION]\nactivateKeyScript=F5\nmaxVel=250 km/h\nuseWKey=1\n", ""),
     {"0 ini: quillon.ini read: key F5, maxVel 250 km/h",
      "0 warning: quillon.ini: no screenEffect: it reads as off (0), not as the default on",
      "0 warning: quillon.ini line 3: maxVel = \"250 km/h\" reads as 250 km/h"},
     {}},
    {"NoWarningsForAWholeFile", drive(fullIni, ""), {"0 ini: quillon.ini read"}, {"warning"}},
    {"ATapALongFrameHides",
     drive(fullIni, "", 120),
     {"3 missed: key F5 released, but the plug-in's next look came 120 ms later"},
     {"switched ON"}},
    {"ATapShortFramesShow", drive(fullIni, "", 50), {"switched ON"}, {"missed"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TimelineExplainsTest, ::testing::ValuesIn(explained),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
