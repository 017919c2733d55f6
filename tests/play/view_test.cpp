// The play window's help line: the plug-in's controls named as its settings have them.
#include <gtest/gtest.h>

#include "host/keys.h"
#include "sim/play/view.h"

// Each case sets only the plug-in's W-key setting, its activation key and the pad name on a fresh
// panel, then checks the two help lines helpLines builds from them; a non-empty pad name is
// appended in parentheses after the pad controls.
TEST(PlayHelp, NamesTheControlsTheSettingsGive) {
  const struct {
    bool useWKey;
    std::uint32_t activationKey;
    std::string pad;
    std::string line;
  } cases[] = {
      {true, keyF5, "", "Shift+W boost \u00b7 F5 on/off \u00b7 pad \u2192+A on/off, pad A boost"},
      {false, keyF5, "", "Shift boost \u00b7 F5 on/off \u00b7 pad \u2192+A on/off, pad A boost"},
      {false, keyNUMPAD7, "Xbox 360 Controller",
       "Shift boost \u00b7 NUMPAD7 on/off \u00b7 pad \u2192+A on/off, pad A boost (Xbox 360 "
       "Controller)"},
  };
  for (const auto& c : cases) {
    PanelState panel;
    panel.plugin.useWKey = c.useWKey;
    panel.plugin.activationKey = c.activationKey;
    panel.pad = c.pad;
    const std::vector<std::string> lines = helpLines(panel);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              c.line + " \u00b7 \u2192 pad \u2192 \u00b7 Enter pad A"); // keys for the pad
    // The second line is checked only for containing each phrase, so their order and separators
    // may change.
    for (const char* key : {"W throttle", "I create/delete quillon.ini", "Esc end"})
      EXPECT_NE(lines[1].find(key), std::string::npos) << key << " in " << lines[1];
  }
}
