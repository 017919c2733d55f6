// Every native call of each kind of pass with every argument, written from the plug-in's rules
// (docs/settings.md), and the gauge's rectangles to the pixel at two resolutions.
#include "sim/core/world.h"
#include "testkit/plugin_test.h"

namespace {

using Calls = std::vector<std::string>;

void append(Calls& to, const Calls& calls) { to.insert(to.end(), calls.begin(), calls.end()); }

// One call a line, so a failure shows the lines that differ.
std::string lines(const Calls& calls) {
  std::string text;
  for (const std::string& call : calls)
    text += call + '\n';
  return text;
}

// As the plug-in passes it: a float.
std::string f(double value) { return floatArgument(static_cast<float>(value)); }
std::string id(std::int32_t handle) { return std::to_string(handle); }

// The gauge's layout in pixels: each line is a box at 250 px from the left and 650 px from the
// top, as wide as the line; its caption is 1 px in from the box's left edge.
struct GaugeLine {
  double width, height; // px: the frame 100 x 4, the fill (reserve) x 2
  bool title;           // the frame: font 1 at scale 0.5, dark; the fill: font 0 at 0.35, green
};
constexpr double left = 250, top = 650;
constexpr double topMargin = 0.00278, captionRaise = 0.005, boxPadding = 0.005; // screen fractions

Calls gaugeLineCalls(const GaugeLine& line, double screenWidth, double screenHeight) {
  const double scale = line.title ? 0.5 : 0.35;
  const std::string font = line.title ? "1" : "0", green = line.title ? "0" : "255";
  const Calls style = {"SET_TEXT_FONT(" + font + ")",
                       "SET_TEXT_SCALE(0, " + f(scale) + ")",
                       "SET_TEXT_COLOUR(0, " + green + ", 1, 255)",
                       "SET_TEXT_CENTRE(false)",
                       "SET_TEXT_DROPSHADOW(0, 0, 0, 0, 0)",
                       "SET_TEXT_EDGE(0, 0, 0, 0, 0)"};
  const double boxTop = top / screenHeight + topMargin;
  const double captionX = (left + 1) / screenWidth;
  const double captionY = boxTop + line.height / screenHeight - captionRaise;
  const std::string caption = f(captionX) + ", " + f(captionY);
  // One line of caption at the stand-in's character height, two line heights and the padding.
  const double boxHeight =
      characterHeightPerScale * scale + 2 * line.height / screenHeight + boxPadding;
  Calls calls = {"GET_SCREEN_RESOLUTION(&, &)"};
  append(calls, style);
  append(calls, {"BEGIN_TEXT_COMMAND_DISPLAY_TEXT(\"STRING\")",
                 "ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME(\"\")",
                 "END_TEXT_COMMAND_DISPLAY_TEXT(" + caption + ")"});
  append(calls, style);
  append(calls, {"BEGIN_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING(\"STRING\")",
                 "ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME(\"\")",
                 "END_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING(" + caption + ")",
                 "GET_RENDERED_CHARACTER_HEIGHT(" + f(scale) + ", 0)",
                 "DRAW_RECT(" + f((left + line.width / 2) / screenWidth) + ", " +
                     f(boxTop + boxHeight / 2) + ", " + f(line.width / screenWidth) + ", " +
                     f(boxHeight) + ", 0, " + green + ", 1, 255)"});
  return calls;
}

class PassTableTest : public PluginTest {
protected:
  std::string ped() const { return id(world.playerPed); }

  Calls excludedVehicleAsks() const {
    return {"IS_PED_IN_ANY_PLANE(" + ped() + ")", "IS_PED_IN_ANY_HELI(" + ped() + ")",
            "IS_PED_IN_ANY_BOAT(" + ped() + ")", "IS_PED_IN_ANY_TRAIN(" + ped() + ")"};
  }

  Calls gauge(double reserve) const {
    Calls calls = {"PLAYER_PED_ID()", "IS_ENTITY_DEAD(" + ped() + ")"};
    append(calls, excludedVehicleAsks());
    for (const GaugeLine& line : {GaugeLine{100, 4, true}, GaugeLine{reserve, 2, false}})
      append(calls, gaugeLineCalls(line, world.screenWidth, world.screenHeight));
    return calls;
  }

  // On, alive, in the last vehicle, not an excluded one: the speed is read for the triggers.
  Calls eligible() const {
    Calls calls = {"PLAYER_PED_ID()",
                   "DOES_ENTITY_EXIST(" + ped() + ")",
                   "IS_PLAYER_DEAD(" + ped() + ")",
                   "GET_PLAYERS_LAST_VEHICLE()",
                   "IS_PED_IN_VEHICLE(" + ped() + ", " + id(car) + ", false)"};
    append(calls, excludedVehicleAsks());
    append(calls, {"GET_VEHICLE_PED_IS_USING(" + ped() + ")", "GET_ENTITY_SPEED(" + id(car) + ")"});
    return calls;
  }

  Calls canBoost() const {
    return {"IS_ENTITY_IN_AIR(" + id(car) + ")", "IS_VEHICLE_ON_ALL_WHEELS(" + id(car) + ")"};
  }

  // One step from speed to 102 % of it; the screen effect and control 77 held back once a pass.
  Calls boostStep(double speed, double reserveAfter, bool firstOfPass) const {
    Calls calls = {"PLAYER_PED_ID()", "GET_VEHICLE_PED_IS_USING(" + ped() + ")",
                   "GET_ENTITY_SPEED(" + id(car) + ")",
                   "SET_VEHICLE_FORWARD_SPEED(" + id(car) + ", " + f(speed * 1.02) + ")"};
    if (firstOfPass)
      append(calls, {"IS_PLAYER_DEAD(" + ped() + ")", "ANIMPOSTFX_PLAY(\"RaceTurbo\", 0, false)",
                     "DISABLE_CONTROL_ACTION(0, 77, true)"});
    append(calls, {"IS_PLAYER_DEAD(" + ped() + ")",
                   "PLAY_SOUND_FRONTEND(-1, \"FocusOut\", \"HintCamSounds\", false)"});
    append(calls, gauge(reserveAfter));
    return calls;
  }

  // The vehicle-change rule (only asked about while on) and the four toggle tests finding
  // nothing: the pad's combination is 190 with 191, asked 190 first.
  Calls quietToggle(bool on) const {
    Calls calls = {"PLAYER_PED_ID()", "GET_VEHICLE_PED_IS_USING(" + ped() + ")",
                   "GET_PLAYERS_LAST_VEHICLE()"};
    if (on) calls.push_back("DOES_ENTITY_EXIST(" + id(car) + ")");
    append(calls, {"IS_CONTROL_PRESSED(0, 190)", "IS_CONTROL_PRESSED(0, 190)"});
    return calls;
  }

  Calls statusText(const std::string& text) const {
    return {"END_TEXT_COMMAND_DISPLAY_TEXT(0.5, 0.5)",
            "SET_TEXT_FONT(4)",
            "SET_TEXT_SCALE(0.55, 0.55)",
            "SET_TEXT_COLOUR(255, 255, 255, 255)",
            "SET_TEXT_WRAP(0, 1)",
            "SET_TEXT_CENTRE(true)",
            "SET_TEXT_DROPSHADOW(0, 0, 0, 0, 0)",
            "SET_TEXT_EDGE(1, 0, 0, 0, 205)",
            "BEGIN_TEXT_COMMAND_DISPLAY_TEXT(\"STRING\")",
            "ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME(\"" + text + "\")",
            "END_TEXT_COMMAND_DISPLAY_TEXT(0.5, 0.5)"};
  }

  Calls banner(const std::string& text) const {
    return {"BEGIN_TEXT_COMMAND_THEFEED_POST(\"STRING\")",
            "ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME(\"" + text + "\")",
            "END_TEXT_COMMAND_THEFEED_POST_TICKER(false, false)"};
  }
};

} // namespace

TEST_F(PassTableTest, SwitchedOffPass) {
  start();
  frames(2);
  Calls expected = {"PLAYER_PED_ID()"};
  append(expected, quietToggle(false));
  EXPECT_EQ(lines(lastFrameCallsWithArguments()), lines(expected));
}

TEST_F(PassTableTest, RefillOnlyPass) {
  for (auto [width, height] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
    SCOPED_TRACE(width);
    TearDown();
    SetUp();
    world.screenWidth = width;
    world.screenHeight = height;
    startSwitchedOn();
    boostLevel() = 42.0f;
    frames(1);
    Calls expected = eligible();
    append(expected, {"IS_CONTROL_PRESSED(0, 191)"});
    append(expected, gauge(42));
    append(expected, quietToggle(true));
    EXPECT_EQ(lines(lastFrameCallsWithArguments()), lines(expected));
  }
}

TEST_F(PassTableTest, KeyboardBoostPass) {
  startSwitchedOn();
  boostLevel() = 60.0f;
  host().sendKey(keyShift, true);
  host().sendKey(keyW, true);
  frames(1);
  Calls expected = eligible();
  append(expected, canBoost());
  append(expected, boostStep(20, 58, true));
  append(expected, {"IS_CONTROL_PRESSED(0, 191)"});
  append(expected, gauge(58));
  append(expected, quietToggle(true));
  EXPECT_EQ(lines(lastFrameCallsWithArguments()), lines(expected));
}

// Keyboard and pad both: two steps, the second from the raised speed, the effect once.
TEST_F(PassTableTest, KeyboardAndPadBoostPass) {
  startSwitchedOn();
  boostLevel() = 60.0f;
  host().sendKey(keyShift, true);
  host().sendKey(keyW, true);
  world.setControl(191, true);
  frames(1);
  Calls expected = eligible();
  append(expected, canBoost());
  append(expected, boostStep(20, 58, true));
  append(expected, {"IS_CONTROL_PRESSED(0, 191)"});
  append(expected, canBoost());
  append(expected, boostStep(20 * 1.02, 56, false));
  append(expected, gauge(56));
  append(expected, quietToggle(true));
  EXPECT_EQ(lines(lastFrameCallsWithArguments()), lines(expected));
}

TEST_F(PassTableTest, PadBoostPassAfterTheMissingFileMessage) {
  start(nullptr);
  frames(61); // one missing-file loop sets the status text
  writeIni(defaultIni);
  frames(1);
  modActive() = true;
  world.vehicle(car)->speed = 20.0f;
  world.setControl(191, true);
  frames(1);
  Calls expected = eligible();
  append(expected, {"IS_CONTROL_PRESSED(0, 191)"});
  append(expected, canBoost());
  Calls step = boostStep(20, 98, true); // the reserve was full; F5 is the key
  append(step, statusText(missingFileMessage));
  append(expected, step);
  append(expected, gauge(98));
  append(expected, quietToggle(true));
  EXPECT_EQ(lines(lastFrameCallsWithArguments()), lines(expected));
}

TEST_F(PassTableTest, MissingFilePass) {
  start(nullptr);
  frames(3);
  EXPECT_EQ(lines(lastFrameCallsWithArguments()), lines(statusText(missingFileMessage)));
}

TEST_F(PassTableTest, BannerPasses) {
  struct Case {
    const char* ini;
    bool on;
    std::string text;
  };
  const Case cases[] = {
      {defaultIni, false, activatedBannerWithW},
      {"[CONFIGURATION]\nuseWKey=0\n", false, activatedBannerShift},
      {defaultIni, true, deactivatedBanner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TearDown();
    SetUp();
    startSwitchedOn(c.ini);
    modActive() = c.on;
    world.vehicle(car)->speed = 0.5f; // too slow to boost: the pass is the toggle's alone
    world.setControl(190, true);
    world.setControl(191, true);
    frames(2);
    EXPECT_EQ(modActive(), !c.on);
    frames(1);
    EXPECT_EQ(lines(lastFrameCallsWithArguments()), lines(banner(c.text)));
  }
}
