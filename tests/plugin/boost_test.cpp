// Boost steps, the refill and the call sequence of a pass, through the real plug-in.
#include <limits>

#include "testkit/plugin_test.h"

namespace {

// Builds the native names for drawing one gauge line, in call order: the screen resolution, the
// six text-style calls, the caption drawn, then the style again with a line count and character
// height measured before the one DRAW_RECT. Each line therefore adds exactly one rectangle.
std::vector<std::string> gaugeLineCalls() {
  const std::vector<std::string> style = {"SET_TEXT_FONT",       "SET_TEXT_SCALE",
                                          "SET_TEXT_COLOUR",     "SET_TEXT_CENTRE",
                                          "SET_TEXT_DROPSHADOW", "SET_TEXT_EDGE"};
  std::vector<std::string> calls = {"GET_SCREEN_RESOLUTION"};
  // The style block is inserted twice because the caption is styled once for drawing and again for
  // measuring.
  calls.insert(calls.end(), style.begin(), style.end());
  calls.insert(calls.end(),
               {"BEGIN_TEXT_COMMAND_DISPLAY_TEXT", "ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME",
                "END_TEXT_COMMAND_DISPLAY_TEXT"});
  calls.insert(calls.end(), style.begin(), style.end());
  calls.insert(calls.end(), {"BEGIN_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING",
                             "ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME",
                             "END_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING",
                             "GET_RENDERED_CHARACTER_HEIGHT", "DRAW_RECT"});
  return calls;
}

// Native names for one whole gauge: the dead and excluded-vehicle checks, then two lines.
std::vector<std::string> gaugeCalls() {
  std::vector<std::string> calls = {"PLAYER_PED_ID",       "IS_ENTITY_DEAD",
                                    "IS_PED_IN_ANY_PLANE", "IS_PED_IN_ANY_HELI",
                                    "IS_PED_IN_ANY_BOAT",  "IS_PED_IN_ANY_TRAIN"};
  // The first line is the frame and the second the fill, so one gauge yields two DRAW_RECT calls
  // and two rectangles.
  for (int line = 0; line < 2; ++line) {
    const auto lineCalls = gaugeLineCalls();
    calls.insert(calls.end(), lineCalls.begin(), lineCalls.end());
  }
  return calls;
}

// updateBoost up to the triggers, in a land vehicle.
std::vector<std::string> eligibleUpdateCalls() {
  // Names only, with no arguments, so these sequences check call order and not values.
  return {"PLAYER_PED_ID",       "DOES_ENTITY_EXIST",
          "IS_PLAYER_DEAD",      "GET_PLAYERS_LAST_VEHICLE",
          "IS_PED_IN_VEHICLE",   "IS_PED_IN_ANY_PLANE",
          "IS_PED_IN_ANY_HELI",  "IS_PED_IN_ANY_BOAT",
          "IS_PED_IN_ANY_TRAIN", "GET_VEHICLE_PED_IS_USING",
          "GET_ENTITY_SPEED"};
}

// Vehicle-change rule while on, then the four toggle tests finding nothing.
std::vector<std::string> quietToggleCalls() {
  return {"PLAYER_PED_ID",     "GET_VEHICLE_PED_IS_USING", "GET_PLAYERS_LAST_VEHICLE",
          "DOES_ENTITY_EXIST", "IS_CONTROL_PRESSED",       "IS_CONTROL_PRESSED"};
}

// Appends in place so expected sequences can be assembled piece by piece in pass order.
void append(std::vector<std::string>& to, const std::vector<std::string>& calls) {
  to.insert(to.end(), calls.begin(), calls.end());
}

} // namespace

// One keyboard step from 60 reserve at 20 m/s: the speed becomes 20 × 1.02 = 20.4, the reserve
// drops by 2 to 58, and both the effect and disabling control 77 fire once.
TEST_F(PluginTest, TypicalBoostFrame) {
  startSwitchedOn();
  boostLevel() = 60.0f;
  // The counter starts at 5 so the check at the end can show the refill step counting up to 6
  // rather than refilling.
  refillFrameCounter() = 5;
  host().sendKey(keyShift, true);
  host().sendKey(keyW, true);
  frames(1);
  ASSERT_EQ(world.frame.speedsSet.size(), 1u);
  EXPECT_EQ(world.frame.speedsSet[0].vehicle, car);
  EXPECT_EQ(world.frame.speedsSet[0].speed, 20.0f * 0.02f + 20.0f);
  EXPECT_EQ(world.frame.speedsSet[0].speed, 20.4f);
  EXPECT_EQ(boostLevel(), 58.0f);
  EXPECT_EQ(world.frame.effects, std::vector<std::string>{"RaceTurbo"});
  EXPECT_EQ(world.frame.disabledControls, std::vector<std::int32_t>{77});
  ASSERT_EQ(world.frame.sounds.size(), 1u);
  EXPECT_EQ(world.frame.sounds[0].soundId, -1);
  EXPECT_EQ(world.frame.sounds[0].sound, "FocusOut");
  EXPECT_EQ(world.frame.sounds[0].soundSet, "HintCamSounds");
  // Gauge drawn twice (boost step, refill step): frame and fill each time, fill 58 px.
  ASSERT_EQ(world.frame.rects.size(), 4u);
  // The fill is the second rectangle, and its width fraction times the 1280 px screen gives one
  // pixel per reserve unit.
  EXPECT_NEAR(world.frame.rects[1].width * 1280.0f, 58.0f, 1e-3);
  EXPECT_NEAR(lastFrame().gaugeFill.value_or(-1.0f), 58.0f, 1e-3);
  EXPECT_EQ(boostLevel(), 58.0f);
  EXPECT_EQ(refillFrameCounter(), 6); // the refill step only counted (Shift is held)
}

// Both the keyboard and pad triggers are asked, but only the keyboard one finds input, so there is
// one boost step. Each trigger check is followed by its own gauge.
TEST_F(PluginTest, NativeSequenceOfABoostingPass) {
  startSwitchedOn();
  host().sendKey(keyShift, true);
  host().sendKey(keyW, true);
  frames(1);
  std::vector<std::string> expected = eligibleUpdateCalls();
  append(expected, {"IS_ENTITY_IN_AIR", "IS_VEHICLE_ON_ALL_WHEELS", // keyboard trigger
                    "PLAYER_PED_ID", "GET_VEHICLE_PED_IS_USING", "GET_ENTITY_SPEED",
                    "SET_VEHICLE_FORWARD_SPEED", "IS_PLAYER_DEAD", "ANIMPOSTFX_PLAY",
                    "DISABLE_CONTROL_ACTION", "IS_PLAYER_DEAD", "PLAY_SOUND_FRONTEND"});
  append(expected, gaugeCalls());           // status text never set: nothing drawn for it
  append(expected, {"IS_CONTROL_PRESSED"}); // pad trigger
  append(expected, gaugeCalls());           // refill step
  append(expected, quietToggleCalls());
  EXPECT_EQ(lastFrameCalls(), expected);
}

// With no input held the pass is the update, the pad check, the refill's gauge and the toggle
// checks.
TEST_F(PluginTest, NativeSequenceOfARefillOnlyPass) {
  startSwitchedOn();
  frames(1);
  std::vector<std::string> expected = eligibleUpdateCalls();
  append(expected, {"IS_CONTROL_PRESSED"}); // no key held: the keyboard trigger asks no native
  append(expected, gaugeCalls());
  append(expected, quietToggleCalls());
  EXPECT_EQ(lastFrameCalls(), expected);
}

// While off, updateBoost reads the player and returns. The toggle checks skip DOES_ENTITY_EXIST,
// which appears only while on.
TEST_F(PluginTest, SwitchedOffUpdateOnlyAsksForThePlayer) {
  start();
  // Two frames, so the last frame checked is a steady switched-off one.
  frames(2);
  const std::vector<std::string> expected = {
      "PLAYER_PED_ID", // updateBoost stops here
      "PLAYER_PED_ID",      "GET_VEHICLE_PED_IS_USING", "GET_PLAYERS_LAST_VEHICLE",
      "IS_CONTROL_PRESSED", "IS_CONTROL_PRESSED"};
  EXPECT_EQ(lastFrameCalls(), expected);
}

TEST_F(PluginTest, KeyboardAndPadMakeTwoStepsWhenTheReserveAllows) {
  struct Case {
    float reserve;
    int steps;
    float reserveAfter;
  };
  // A step needs the reserve above 1.0 and costs 2. From 3.5 this gives two steps and −0.5; from
  // 3.0 one step leaves 1.0, which blocks the second. From 1.5 one step gives −0.5, and 1.0 or 0
  // give none.
  for (const Case& c : {Case{3.5f, 2, -0.5f}, Case{3.0f, 1, 1.0f}, Case{1.5f, 1, -0.5f},
                        Case{1.0f, 0, 1.0f}, Case{0.0f, 0, 0.0f}}) {
    SCOPED_TRACE(c.reserve);
    TearDown();
    SetUp();
    startSwitchedOn();
    boostLevel() = c.reserve;
    host().sendKey(keyShift, true);
    host().sendKey(keyW, true);
    // Control 191 held makes the pad trigger fire as well as the Shift+W keyboard trigger.
    world.setControl(191, true);
    frames(1);
    ASSERT_EQ(static_cast<int>(world.frame.speedsSet.size()), c.steps);
    EXPECT_EQ(boostLevel(), c.reserveAfter);
    // A sound plays per step, while the screen effect plays at most once per pass.
    EXPECT_EQ(static_cast<int>(world.frame.sounds.size()), c.steps);
    EXPECT_EQ(world.frame.effects.size(), c.steps > 0 ? 1u : 0u); // once per pass
    if (c.steps == 2) { // the second step reads the raised speed afresh
      EXPECT_EQ(world.frame.speedsSet[0].speed, 20.4f);
      // The second step starts from 20.4, giving 20.808, which shows the speed is read again
      // rather than reused.
      EXPECT_EQ(world.frame.speedsSet[1].speed, 20.4f * 0.02f + 20.4f);
    }
  }
}

// Each case changes one thing in the world or the settings. It checks whether a step happens and
// whether the gauge is drawn at all, since the gauge can show without boosting.
TEST_F(PluginTest, WhenABoostStepIsAllowed) {
  struct Case {
    const char* name;
    void (*arrange)(World&, std::int32_t car);
    const char* ini;
    bool boosts;
    bool drawsGauge;
  };
  const std::string allVehiclesIni = std::string(defaultIni) + "";
  const Case cases[] = {
      {"car at 20 m/s", [](World&, std::int32_t) {}, defaultIni, true, true},
      {"at the cap: 83.33 m/s is 299.99 km/h",
       [](World& w, std::int32_t c) { w.vehicle(c)->speed = 83.33f; }, defaultIni, true, true},
      {"over the cap: 83.34 m/s is 300.02 km/h",
       [](World& w, std::int32_t c) { w.vehicle(c)->speed = 83.34f; }, defaultIni, false, true},
      {"exactly at the cap: 10 m/s is 36 km/h",
       [](World& w, std::int32_t c) { w.vehicle(c)->speed = 10.0f; },
       "[CONFIGURATION]\nmaxVel=36\nuseWKey=1\n", true, true},
      {"1.0 m/s is too slow", [](World& w, std::int32_t c) { w.vehicle(c)->speed = 1.0f; },
       defaultIni, false, true},
      {"1.1 m/s is fast enough", [](World& w, std::int32_t c) { w.vehicle(c)->speed = 1.1f; },
       defaultIni, true, true},
      {"in the air", [](World& w, std::int32_t c) { w.vehicle(c)->inAir = true; }, defaultIni,
       false, true},
      {"not on all wheels", [](World& w, std::int32_t c) { w.vehicle(c)->onAllWheels = false; },
       defaultIni, false, true},
      {"plane", [](World& w, std::int32_t c) { w.vehicle(c)->kind = VehicleKind::Plane; },
       defaultIni, false, false},
      {"heli", [](World& w, std::int32_t c) { w.vehicle(c)->kind = VehicleKind::Heli; }, defaultIni,
       false, false},
      {"boat", [](World& w, std::int32_t c) { w.vehicle(c)->kind = VehicleKind::Boat; }, defaultIni,
       false, false},
      {"train", [](World& w, std::int32_t c) { w.vehicle(c)->kind = VehicleKind::Train; },
       defaultIni, false, false},
      {"boat with allVehicles",
       [](World& w, std::int32_t c) { w.vehicle(c)->kind = VehicleKind::Boat; },
       "[CONFIGURATION]\nmaxVel=300\nuseWKey=1\nallVehicles=1\n", true, true},
      {"train with allVehicles",
       [](World& w, std::int32_t c) { w.vehicle(c)->kind = VehicleKind::Train; },
       "[CONFIGURATION]\nmaxVel=300\nuseWKey=1\nallVehicles=1\n", true, true},
      {"bike", [](World& w, std::int32_t c) { w.vehicle(c)->kind = VehicleKind::Bike; }, defaultIni,
       true, true},
      {"dead player", [](World& w, std::int32_t) { w.playerDead = true; }, defaultIni, false,
       false},
      {"no player ped", [](World& w, std::int32_t) { w.playerExists = false; }, defaultIni, false,
       false},
      {"on foot", [](World& w, std::int32_t) { w.leaveVehicle(); }, defaultIni, false, false},
      {"in a vehicle other than the last",
       [](World& w, std::int32_t) {
         // The last vehicle stays the car while the one in use differs, which blocks both the
         // boost and the gauge.
         w.usingVehicle = w.addVehicle({.name = "other", .speed = 20.0f});
       },
       defaultIni, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Each case gets a fresh fixture and loads its own ini, so the previous case's settings and
    // world edits don't carry over.
    startSwitchedOn(c.ini);
    boostLevel() = 50.0f;
    // This runs after startSwitchedOn, because that resets the car to 20 m/s and would undo a
    // speed set earlier.
    c.arrange(world, car);
    host().sendKey(keyShift, true);
    host().sendKey(keyW, true);
    frames(1);
    // The cap is inclusive in km/h: 83.33 × 3.6 = 299.988 boosts, 83.34 × 3.6 = 300.024 does not,
    // and 10 × 3.6 = 36 equals maxVel=36 and boosts. The floor is strict, so 1.0 m/s fails and 1.1
    // passes.
    EXPECT_EQ(world.frame.speedsSet.size(), c.boosts ? 1u : 0u);
    EXPECT_EQ(world.frame.rects.empty(), !c.drawsGauge);
  }
}

TEST_F(PluginTest, KeyboardTriggerNeedsWOnlyWithUseWKey) {
  for (const char* useWKey : {"1", "0"}) {
    SCOPED_TRACE(useWKey);
    TearDown();
    SetUp();
    startSwitchedOn((std::string("[CONFIGURATION]\nmaxVel=300\nuseWKey=") + useWKey).c_str());
    host().sendKey(keyShift, true);
    frames(1);
    // With useWKey=1 Shift alone gives nothing, while useWKey=0 lets Shift alone boost.
    EXPECT_EQ(world.frame.speedsSet.size(), useWKey[0] == '1' ? 0u : 1u);
  }
}

TEST_F(PluginTest, EffectsFollowTheirSettings) {
  // screenEffect=0 suppresses both the RaceTurbo effect and the control-77 disable, while
  // soundEffect=1 keeps the sound.
  startSwitchedOn("[CONFIGURATION]\nmaxVel=300\nuseWKey=0\nscreenEffect=0\nsoundEffect=1\n");
  host().sendKey(keyShift, true);
  frames(1);
  EXPECT_TRUE(world.frame.effects.empty());
  EXPECT_TRUE(world.frame.disabledControls.empty());
  EXPECT_EQ(world.frame.sounds.size(), 1u);
}

TEST_F(PluginTest, InfiniteNitroNeverDrains) {
  startSwitchedOn("[CONFIGURATION]\nmaxVel=300\nuseWKey=0\ninfiniteNitro=1\n");
  // A reserve of 2 would allow only one step if nitro drained, so 100 steps prove it never does.
  boostLevel() = 2.0f;
  host().sendKey(keyShift, true);
  for (int i = 0; i < 100; ++i) {
    if (i % 60 == 0) host().sendKey(keyShift, true); // keep it held past 5 s
    // Resetting to 20 m/s keeps every step under the cap. Compounding at 2 % would pass 83.33 m/s
    // after about 73 steps.
    world.vehicle(car)->speed = 20.0f;
    frames(1);
    ASSERT_EQ(world.frame.speedsSet.size(), 1u);
  }
  EXPECT_EQ(boostLevel(), 2.0f);
}

TEST_F(PluginTest, RefillAddsTwoEveryTwelveStepsWhileShiftIsUp) {
  startSwitchedOn();
  boostLevel() = 90.0f;
  refillFrameCounter() = 0;
  // After 11 steps the counter is at 11 and nothing is added. The 12th adds 2 and resets the
  // counter to 0.
  frames(11);
  EXPECT_EQ(boostLevel(), 90.0f);
  frames(1);
  EXPECT_EQ(boostLevel(), 92.0f);
  EXPECT_EQ(refillFrameCounter(), 0);

  host().sendKey(keyShift, true); // Shift alone blocks it, boost or not
  // Holding Shift keeps counting, to 30, but never refills.
  frames(30);
  EXPECT_EQ(boostLevel(), 92.0f);
  EXPECT_EQ(refillFrameCounter(), 30);
  host().sendKey(keyShift, false);
  // On release the counter is already past 12, so the very next step refills.
  frames(1); // 12 or more counted: refills at once
  EXPECT_EQ(boostLevel(), 94.0f);

  boostLevel() = 99.5f; // above 99.0: no refill
  frames(24);
  EXPECT_EQ(boostLevel(), 99.5f);
}

TEST_F(PluginTest, PadHeldDoesNotBlockTheRefill) {
  startSwitchedOn();
  boostLevel() = 50.0f;
  world.vehicle(car)->inAir = true; // no boost, only the refill
  world.setControl(191, true);
  host().sendKey(keyW, true);
  refillFrameCounter() = 11;
  frames(1);
  EXPECT_EQ(boostLevel(), 52.0f);
}

// Starting one below INT32_MAX, three steps leave the counter at the maximum rather than wrapping
// to a negative value.
TEST_F(PluginTest, RefillCounterSaturatesInsteadOfOverflowing) {
  startSwitchedOn();
  boostLevel() = 100.0f;
  refillFrameCounter() = std::numeric_limits<std::int32_t>::max() - 1;
  frames(3);
  EXPECT_EQ(refillFrameCounter(), std::numeric_limits<std::int32_t>::max());
  boostLevel() = 50.0f; // the refill rule still holds at the top
  frames(1);
  // Even from the maximum, a refill still adds 2 and resets the counter to 0.
  EXPECT_EQ(boostLevel(), 52.0f);
  EXPECT_EQ(refillFrameCounter(), 0);
}

// Switching to a different vehicle while on sets the reserve to 100. While off, the reserve stays
// at 40.
TEST_F(PluginTest, VehicleChangeRefillsOnlyWhileSwitchedOn) {
  struct Case {
    bool on;
    float after;
  };
  for (const Case& c : {Case{true, 100.0f}, Case{false, 40.0f}}) {
    TearDown();
    SetUp();
    startSwitchedOn();
    modActive() = c.on;
    boostLevel() = 40.0f;
    const std::int32_t boat = world.addVehicle({.name = "boat", .kind = VehicleKind::Boat});
    // The boat is only in use, not the last vehicle, which is the mismatch the rule detects.
    world.usingVehicle = boat; // the last vehicle is still the car
    frames(1);
    EXPECT_EQ(boostLevel(), c.after) << c.on;
  }
}

// Because the load frame ran switched off, the counter starts at zero here, so the first refill
// lands on the 12th step.
TEST_F(PluginTest, FirstRefillAfterLoadComesOnTheTwelfthStep) {
  startSwitchedOn(); // its one frame was switched off: no refill step counted yet
  boostLevel() = 50.0f;
  frames(11);
  EXPECT_EQ(boostLevel(), 50.0f);
  frames(1);
  EXPECT_EQ(boostLevel(), 52.0f);
}
