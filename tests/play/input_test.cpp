// Live input: the page's keys and pad buttons into the keyboard messages, pad controls and world
// changes of scenario events.
#include <gtest/gtest.h>

#include <set>

#include "host/keys.h"
#include "sim/play/input.h"
#include "sim/play/messages.h"
#include "sim/scenario/event_kinds.h"

namespace {

// A key as the browser names it: its place, and what a US layout makes of it.
struct Key {
  const char* code;
  const char* key;
};
constexpr Key W{"KeyW", "w"}, S{"KeyS", "s"}, F{"KeyF", "f"}, V{"KeyV", "v"}, I{"KeyI", "i"},
    K{"KeyK", "k"}, P{"KeyP", "p"}, Shift{"ShiftLeft", "Shift"}, Space{"Space", " "},
    Esc{"Escape", "Escape"}, Right{"ArrowRight", "ArrowRight"}, Enter{"Enter", "Enter"};

class InputTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"sedan", "dinghy"}) {
      SimVehicle v;
      v.name = name;
      v.kind = name[0] == 's' ? VehicleKind::Car : VehicleKind::Boat;
      world.addVehicle(v);
    }
    world.enterVehicle(world.findVehicle("sedan")->handle);
  }
  LiveInput press(Key key, bool down = true, bool repeat = false) {
    return mapper.key({key.code, key.key, down, repeat}, world);
  }

  World world;
  InputMapper mapper{{"sedan", "dinghy"}, false, {.text = "[CONFIGURATION]\nmaxVel=300\n", .file = {}}};
};

} // namespace

TEST(VirtualKeys, TheKeysThePluginCanListenToGetTheirWindowsCodes) {
  const struct {
    const char* code;
    const char* key;
    std::uint32_t virtualKey;
  } cases[] = {
      {"F1", "F1", keyF1},
      {"F5", "F5", keyF5},
      {"F12", "F12", keyF12},
      {"Numpad0", "0", keyNUMPAD0},
      {"Numpad1", "1", keyNUMPAD1},
      {"Numpad9", "9", keyNUMPAD9},
      {"Numpad1", "End", keyNUMPAD1}, // Num Lock off: still the keypad's 1
      {"ShiftLeft", "Shift", keyShift},
      {"ShiftRight", "Shift", keyShift},
      {"KeyA", "a", 'A'},
      {"KeyW", "W", 'W'},          // with Shift held
      {"KeyZ", "w", 'W'},          // a French layout's W, where a US layout has Z
      {"KeyQ", "\u0439", 'Q'},     // a layout without Latin letters: the key's place
      {"Digit0", "0", '0'},
      {"Digit9", "(", '9'},        // with Shift held
      {"Space", " ", 0},
      {"Escape", "Escape", 0},
      {"ControlLeft", "Control", 0},
      {"F13", "F13", 0},
      {"F0", "F0", 0},
      {"Numpad10", "", 0},
      {"", "", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(virtualKeyOf({c.code, c.key}), c.virtualKey) << c.code << " " << c.key;
}

TEST(PadControls, DpadRightAndAAreTheTwoControlsThePluginReads) {
  EXPECT_EQ(padControlOf(15), 190); // the standard layout's D-pad right
  EXPECT_EQ(padControlOf(0), 191);  // and its A
  EXPECT_EQ(padControlOf(1), -1);   // B
  EXPECT_EQ(padControlOf(14), -1);  // D-pad left
  EXPECT_EQ(padControlOf(-1), -1);
}

TEST_F(InputTest, WIsBothTheBoostKeyAndTheThrottle) {
  const LiveInput down = press(W);
  EXPECT_EQ(down.kind, LiveInput::Kind::Event);
  EXPECT_EQ(down.event.keysDown, std::vector<std::uint32_t>{'W'});
  EXPECT_EQ(down.event.throttle, true);
  EXPECT_TRUE(down.recorded);
  const LiveInput up = press(W, false);
  EXPECT_EQ(up.event.keysUp, std::vector<std::uint32_t>{'W'});
  EXPECT_EQ(up.event.throttle, false);
  const LiveInput brake = press(S);
  EXPECT_EQ(brake.event.keysDown, std::vector<std::uint32_t>{'S'});
  EXPECT_EQ(brake.event.brake, true);
}

TEST_F(InputTest, SystemRepeatsReachThePluginButAreNotRecordedAndChangeNoWorld) {
  for (Key key : {W, Shift, F, I}) {
    const LiveInput repeat = press(key, true, true);
    EXPECT_EQ(repeat.kind, LiveInput::Kind::Event) << key.code;
    EXPECT_EQ(repeat.event.keysDown.size(), 1u);
    EXPECT_FALSE(repeat.recorded);
    EXPECT_FALSE(repeat.event.throttle || repeat.event.leave || repeat.event.ini);
  }
  EXPECT_FALSE(mapper.iniPresent()); // the repeat of I did not create the file
}

TEST_F(InputTest, GetOutAndBackInToTheLastVehicle) {
  const LiveInput out = press(F);
  EXPECT_TRUE(out.event.leave);
  EXPECT_EQ(out.event.keysDown, std::vector<std::uint32_t>{'F'});
  world.leaveVehicle();
  EXPECT_EQ(press(F).event.enter, "sedan");
  world.playerDead = true;
  const LiveInput dead = press(F);
  EXPECT_FALSE(dead.event.enter || dead.event.leave);
  EXPECT_EQ(dead.event.keysDown.size(), 1u); // the plug-in still hears the key
}

TEST_F(InputTest, NextVehicleGoesRoundTheWorldsVehicles) {
  EXPECT_EQ(press(V).event.switchTo, "dinghy");
  world.enterVehicle(world.findVehicle("dinghy")->handle);
  EXPECT_EQ(press(V).event.switchTo, "sedan");
  InputMapper alone{{"sedan"}, false, {}};
  world.enterVehicle(world.findVehicle("sedan")->handle);
  EXPECT_FALSE(alone.key({V.code, V.key}, world).event.switchTo);
}

TEST_F(InputTest, JumpLiftsTheVehicleUntilTheKeyIsLetGo) {
  const LiveInput jump = press(Space);
  EXPECT_EQ(jump.kind, LiveInput::Kind::Event);
  EXPECT_EQ(jump.event.vehicle, "sedan");
  EXPECT_EQ(jump.event.inAir, true);
  EXPECT_EQ(jump.event.onAllWheels, false);
  EXPECT_TRUE(jump.event.keysDown.empty()); // Space is no key the plug-in can hear
  world.findVehicle("sedan")->inAir = true;
  world.leaveVehicle(); // out in mid-air: the sedan still comes down
  const LiveInput land = press(Space, false);
  EXPECT_EQ(land.event.vehicle, "sedan");
  EXPECT_EQ(land.event.inAir, false);
  EXPECT_EQ(land.event.onAllWheels, true);
  EXPECT_EQ(press(Space).kind, LiveInput::Kind::Nothing); // on foot
}

TEST_F(InputTest, DieThenRespawn) {
  EXPECT_TRUE(press(K).event.die);
  world.playerDead = true;
  EXPECT_TRUE(press(K).event.respawn);
}

TEST_F(InputTest, SettingsFileKeyCreatesThenDeletes) {
  EXPECT_EQ(press(I).event.ini, "[CONFIGURATION]\nmaxVel=300\n");
  EXPECT_TRUE(mapper.iniPresent());
  press(I, false);
  EXPECT_TRUE(press(I).event.removeIni);
  EXPECT_FALSE(mapper.iniPresent());
}

TEST_F(InputTest, PauseAndEndBelongToThePageNotTheGame) {
  EXPECT_EQ(press(P).kind, LiveInput::Kind::Pause);
  EXPECT_EQ(press(P, false).kind, LiveInput::Kind::Nothing);
  EXPECT_EQ(press(Esc).kind, LiveInput::Kind::Quit);
}

TEST_F(InputTest, PadButtonsPressAndReleaseControls) {
  const LiveInput a = mapper.padButton(padButtonA, true);
  EXPECT_EQ(a.event.controlsDown, std::vector<std::int32_t>{191});
  const LiveInput right = mapper.padButton(padButtonRight, false);
  EXPECT_EQ(right.event.controlsUp, std::vector<std::int32_t>{190});
  EXPECT_EQ(mapper.padButton(1, true).kind, LiveInput::Kind::Nothing);
}

TEST_F(InputTest, PadKeysPressTheControlsAsThePadWould) {
  const struct {
    Key key;
    int button;
  } cases[] = {{Right, padButtonRight}, {Enter, padButtonA}};
  for (const auto& c : cases) {
    for (const bool down : {true, false}) {
      const LiveInput key = press(c.key, down), pad = mapper.padButton(c.button, down);
      EXPECT_EQ(key.kind, LiveInput::Kind::Event) << c.key.code;
      EXPECT_TRUE(key.recorded);
      EXPECT_EQ(key.event.controlsDown, pad.event.controlsDown) << c.key.code;
      EXPECT_EQ(key.event.controlsUp, pad.event.controlsUp) << c.key.code;
      EXPECT_TRUE(key.event.keysDown.empty() && key.event.keysUp.empty()); // no keyboard message
    }
    EXPECT_EQ(press(c.key, true, true).kind, LiveInput::Kind::Nothing); // a pad does not repeat
  }
}

// Each kind of event the declaration says play makes, and no other, comes of some key pressed
// and let go: in a vehicle, on foot or dead, with quillon.ini there or not, made from a text or
// a file.
TEST(PlayEventKinds, TheKeysMakeTheKindsDeclaredForPlay) {
  std::set<std::string> made, declared;
  for (const EventKindInfo& kind : eventKinds)
    if (kind.has(eventFlag::Play)) declared.insert(kind.key);
  for (int state = 0; state < 3; ++state) {
    World world;
    SimVehicle sedan;
    sedan.name = "sedan";
    world.addVehicle(sedan);
    world.addVehicle({.name = "dinghy", .kind = VehicleKind::Boat});
    world.enterVehicle(world.findVehicle("sedan")->handle);
    if (state == 1) world.leaveVehicle();
    if (state == 2) world.playerDead = true;
    for (const IniSource& create : {IniSource{.text = "[CONFIGURATION]\n", .file = {}},
                                    IniSource{.text = {}, .file = "/somewhere/quillon.ini"}})
      for (const bool iniPresent : {false, true}) {
        InputMapper mapper({"sedan", "dinghy"}, iniPresent, create);
        std::vector<PageKey> keys = {{"KeyA", "a"}, {"F5", "F5"}};
        for (const WorldKey& key : worldKeys)
          keys.push_back({std::string(key.name).size() == 1 ? std::string("Key") + key.name
                                                             : key.name,
                          key.name});
        std::vector<ScenarioEvent> events;
        for (const bool down : {true, false}) {
          for (const PageKey& key : keys)
            events.push_back(mapper.key({key.code, key.key, down}, world).event);
          for (const int button : {padButtonA, padButtonRight})
            events.push_back(mapper.padButton(button, down).event);
        }
        for (const ScenarioEvent& event : events)
          for (const EventKindInfo& kind : eventKinds)
            if (kind.isSet(event)) made.insert(kind.key);
      }
  }
  EXPECT_EQ(made, declared);
}

// The page's messages as the drive reads them; anything else is ignored, never a crash.
TEST(PageMessages, KeysButtonsAndTheEndAreReadAndTheRestIgnored) {
  const PageMessage key = parsePageMessage(
      R"({"kind":"key","code":"KeyW","key":"W","down":true,"repeat":true,"seq":7})");
  EXPECT_EQ(key.kind, PageMessage::Kind::Key);
  EXPECT_EQ(key.seq, 7u);
  EXPECT_EQ(key.key.code, "KeyW");
  EXPECT_EQ(key.key.key, "W");
  EXPECT_TRUE(key.key.down && key.key.repeat);
  const PageMessage pad = parsePageMessage(R"({"kind":"pad","button":15,"down":true,"seq":8})");
  EXPECT_EQ(pad.kind, PageMessage::Kind::Pad);
  EXPECT_EQ(pad.button, 15);
  EXPECT_TRUE(pad.down);
  EXPECT_EQ(parsePageMessage(R"({"kind":"padName","name":"Xbox 360 Controller"})").pad,
            "Xbox 360 Controller");
  EXPECT_EQ(parsePageMessage(R"({"kind":"end"})").kind, PageMessage::Kind::End);
  for (const char* ignored : {"", "not json", "[1,2]", R"({"kind":"reboot"})",
                              R"({"kind":"key","code":5})", R"({"kind":"pad","button":"A"})",
                              R"({"kind":"end","seq":"7"})"})
    EXPECT_EQ(parsePageMessage(ignored).kind, PageMessage::Kind::Unknown) << ignored;
}

// The help line: the plug-in's controls named as its settings have them.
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
    Settings settings;
    settings.useWKey = c.useWKey;
    settings.activationKey = c.activationKey;
    const std::vector<std::string> lines = helpLines(settings, c.pad);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              c.line + " \u00b7 \u2192 pad \u2192 \u00b7 Enter pad A"); // keys for the pad
    for (const char* key : {"W throttle", "I create/delete quillon.ini", "Esc end"})
      EXPECT_NE(lines[1].find(key), std::string::npos) << key << " in " << lines[1];
  }
}
