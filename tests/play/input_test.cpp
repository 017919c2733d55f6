// Live input: SDL keys and pad buttons into the keyboard messages, pad controls and world
// changes of scenario events.
#include <gtest/gtest.h>

#include <set>

#include "host/keys.h"
#include "sim/play/input.h"
#include "sim/scenario/event_kinds.h"

namespace {

SDL_Event keyEvent(SDL_Keycode key, bool down, bool repeat = false,
                   SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.type = event.type;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat;
  event.key.keysym.sym = key;
  event.key.keysym.scancode =
      scancode != SDL_SCANCODE_UNKNOWN ? scancode : SDL_GetScancodeFromKey(key);
  return event;
}

SDL_Event padEvent(int button, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  event.cbutton.type = event.type;
  event.cbutton.button = static_cast<Uint8>(button);
  return event;
}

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
  LiveInput press(SDL_Keycode key, bool down = true, bool repeat = false) {
    return mapper.translate(keyEvent(key, down, repeat), world);
  }

  World world;
  InputMapper mapper{{"sedan", "dinghy"}, false, {.text = "[CONFIGURATION]\nmaxVel=300\n"}};
};

} // namespace

TEST(VirtualKeys, TheKeysThePluginCanListenToGetTheirWindowsCodes) {
  const struct {
    SDL_Keycode key;
    SDL_Scancode scancode;
    std::uint32_t code;
  } cases[] = {
      {SDLK_F1, SDL_SCANCODE_F1, keyF1},
      {SDLK_F5, SDL_SCANCODE_F5, keyF5},
      {SDLK_F12, SDL_SCANCODE_F12, keyF12},
      {SDLK_KP_0, SDL_SCANCODE_KP_0, keyNUMPAD0},
      {SDLK_KP_1, SDL_SCANCODE_KP_1, keyNUMPAD1},
      {SDLK_KP_9, SDL_SCANCODE_KP_9, keyNUMPAD9},
      {SDLK_END, SDL_SCANCODE_KP_1, keyNUMPAD1}, // Num Lock off: still the keypad's 1
      {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, keyShift},
      {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, keyShift},
      {SDLK_a, SDL_SCANCODE_A, 'A'},
      {SDLK_w, SDL_SCANCODE_W, 'W'},
      {SDLK_z, SDL_SCANCODE_Z, 'Z'},
      {SDLK_0, SDL_SCANCODE_0, '0'},
      {SDLK_9, SDL_SCANCODE_9, '9'},
      {SDLK_SPACE, SDL_SCANCODE_SPACE, 0},
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0},
      {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0},
      {SDLK_F13, SDL_SCANCODE_F13, 0},
  };
  for (const auto& c : cases) {
    SDL_Keysym key{};
    key.sym = c.key;
    key.scancode = c.scancode;
    EXPECT_EQ(virtualKeyOf(key), c.code) << SDL_GetKeyName(c.key);
  }
}

TEST(PadControls, DpadRightAndAAreTheTwoControlsThePluginReads) {
  EXPECT_EQ(padControlOf(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), 190);
  EXPECT_EQ(padControlOf(SDL_CONTROLLER_BUTTON_A), 191);
  EXPECT_EQ(padControlOf(SDL_CONTROLLER_BUTTON_B), -1);
  EXPECT_EQ(padControlOf(SDL_CONTROLLER_BUTTON_DPAD_LEFT), -1);
}

TEST_F(InputTest, WIsBothTheBoostKeyAndTheThrottle) {
  const LiveInput down = press(SDLK_w);
  EXPECT_EQ(down.kind, LiveInput::Kind::Event);
  EXPECT_EQ(down.event.keysDown, std::vector<std::uint32_t>{'W'});
  EXPECT_EQ(down.event.throttle, true);
  EXPECT_TRUE(down.recorded);
  const LiveInput up = press(SDLK_w, false);
  EXPECT_EQ(up.event.keysUp, std::vector<std::uint32_t>{'W'});
  EXPECT_EQ(up.event.throttle, false);
  const LiveInput brake = press(SDLK_s);
  EXPECT_EQ(brake.event.keysDown, std::vector<std::uint32_t>{'S'});
  EXPECT_EQ(brake.event.brake, true);
}

TEST_F(InputTest, SystemRepeatsReachThePluginButAreNotRecordedAndChangeNoWorld) {
  for (SDL_Keycode key : {SDLK_w, SDLK_LSHIFT, SDLK_f, SDLK_i}) {
    const LiveInput repeat = press(key, true, true);
    EXPECT_EQ(repeat.kind, LiveInput::Kind::Event) << SDL_GetKeyName(key);
    EXPECT_EQ(repeat.event.keysDown.size(), 1u);
    EXPECT_FALSE(repeat.recorded);
    EXPECT_FALSE(repeat.event.throttle || repeat.event.leave || repeat.event.ini);
  }
  EXPECT_FALSE(mapper.iniPresent()); // the repeat of I did not create the file
}

TEST_F(InputTest, GetOutAndBackInToTheLastVehicle) {
  const LiveInput out = press(SDLK_f);
  EXPECT_TRUE(out.event.leave);
  EXPECT_EQ(out.event.keysDown, std::vector<std::uint32_t>{'F'});
  world.leaveVehicle();
  EXPECT_EQ(press(SDLK_f).event.enter, "sedan");
  world.playerDead = true;
  const LiveInput dead = press(SDLK_f);
  EXPECT_FALSE(dead.event.enter || dead.event.leave);
  EXPECT_EQ(dead.event.keysDown.size(), 1u); // the plug-in still hears the key
}

TEST_F(InputTest, NextVehicleGoesRoundTheWorldsVehicles) {
  EXPECT_EQ(press(SDLK_v).event.switchTo, "dinghy");
  world.enterVehicle(world.findVehicle("dinghy")->handle);
  EXPECT_EQ(press(SDLK_v).event.switchTo, "sedan");
  InputMapper alone{{"sedan"}, false, {}};
  world.enterVehicle(world.findVehicle("sedan")->handle);
  EXPECT_FALSE(alone.translate(keyEvent(SDLK_v, true), world).event.switchTo);
}

TEST_F(InputTest, JumpLiftsTheVehicleUntilTheKeyIsLetGo) {
  const LiveInput jump = press(SDLK_SPACE);
  EXPECT_EQ(jump.kind, LiveInput::Kind::Event);
  EXPECT_EQ(jump.event.vehicle, "sedan");
  EXPECT_EQ(jump.event.inAir, true);
  EXPECT_EQ(jump.event.onAllWheels, false);
  EXPECT_TRUE(jump.event.keysDown.empty()); // Space is no key the plug-in can hear
  world.findVehicle("sedan")->inAir = true;
  world.leaveVehicle(); // out in mid-air: the sedan still comes down
  const LiveInput land = press(SDLK_SPACE, false);
  EXPECT_EQ(land.event.vehicle, "sedan");
  EXPECT_EQ(land.event.inAir, false);
  EXPECT_EQ(land.event.onAllWheels, true);
  EXPECT_EQ(press(SDLK_SPACE).kind, LiveInput::Kind::Nothing); // on foot
}

TEST_F(InputTest, DieThenRespawn) {
  EXPECT_TRUE(press(SDLK_k).event.die);
  world.playerDead = true;
  EXPECT_TRUE(press(SDLK_k).event.respawn);
}

TEST_F(InputTest, SettingsFileKeyCreatesThenDeletes) {
  EXPECT_EQ(press(SDLK_i).event.ini, "[CONFIGURATION]\nmaxVel=300\n");
  EXPECT_TRUE(mapper.iniPresent());
  press(SDLK_i, false);
  EXPECT_TRUE(press(SDLK_i).event.removeIni);
  EXPECT_FALSE(mapper.iniPresent());
}

TEST_F(InputTest, PauseAndEndBelongToTheWindowNotTheGame) {
  EXPECT_EQ(press(SDLK_p).kind, LiveInput::Kind::Pause);
  EXPECT_EQ(press(SDLK_p, false).kind, LiveInput::Kind::Nothing);
  EXPECT_EQ(press(SDLK_ESCAPE).kind, LiveInput::Kind::Quit);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_EQ(mapper.translate(quit, world).kind, LiveInput::Kind::Quit);
}

TEST_F(InputTest, PadButtonsPressAndReleaseControls) {
  const LiveInput a = mapper.translate(padEvent(SDL_CONTROLLER_BUTTON_A, true), world);
  EXPECT_EQ(a.event.controlsDown, std::vector<std::int32_t>{191});
  const LiveInput right =
      mapper.translate(padEvent(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false), world);
  EXPECT_EQ(right.event.controlsUp, std::vector<std::int32_t>{190});
  EXPECT_EQ(mapper.translate(padEvent(SDL_CONTROLLER_BUTTON_B, true), world).kind,
            LiveInput::Kind::Nothing);
}

TEST_F(InputTest, PadKeysPressTheControlsAsThePadWould) {
  const struct {
    SDL_Keycode key;
    int button;
  } cases[] = {{SDLK_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
               {SDLK_RETURN, SDL_CONTROLLER_BUTTON_A}};
  for (const auto& c : cases) {
    for (const bool down : {true, false}) {
      const LiveInput key = press(c.key, down),
                      pad = mapper.translate(padEvent(c.button, down), world);
      EXPECT_EQ(key.kind, LiveInput::Kind::Event) << SDL_GetKeyName(c.key);
      EXPECT_TRUE(key.recorded);
      EXPECT_EQ(key.event.controlsDown, pad.event.controlsDown) << SDL_GetKeyName(c.key);
      EXPECT_EQ(key.event.controlsUp, pad.event.controlsUp) << SDL_GetKeyName(c.key);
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
    for (const IniSource& create : {IniSource{.text = "[CONFIGURATION]\n"},
                                    IniSource{.file = "/somewhere/quillon.ini"}})
      for (const bool iniPresent : {false, true}) {
        InputMapper mapper({"sedan", "dinghy"}, iniPresent, create);
        std::vector<SDL_Keycode> keys = {SDLK_a};
        for (const WorldKey& key : worldKeys)
          keys.push_back(key.key);
        for (const SDL_Keycode key : keys)
          for (const bool down : {true, false})
            for (const EventKindInfo& kind : eventKinds)
              if (kind.isSet(mapper.translate(keyEvent(key, down), world).event))
                made.insert(kind.key);
      }
  }
  EXPECT_EQ(made, declared);
}
