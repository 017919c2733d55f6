// sim/play/input.h - the live keyboard and game pad as the game would give them: each key or pad
// button the play page reports becomes keyboard messages, pad controls or a change of the world,
// as one scenario event.
// Errors: nothing here fails.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/world.h"
#include "sim/scenario/scenario.h"

// A key as the browser reports it: `code` names the key's place on the keyboard ("KeyW", "F5",
// "Numpad7", "ShiftLeft"), `key` what the layout makes of it ("w", "W", "F5", "Home").
struct PageKey {
  std::string code, key;
  bool down = true;
  bool repeat = false; // a system key repeat
};

// The key's name here: a letter as the layout types it ("W", whichever Shift), every other key
// by its place ("F5", "Digit1", "Numpad1", "ShiftLeft", "Space", "ArrowRight", "Escape").
std::string keyNameOf(const PageKey& key);

// The Windows virtual-key code the host would pass for a key: F1-F12, the keypad's digits (as
// NUMPAD0-NUMPAD9 whatever Num Lock says), either Shift, letters and digits. 0 for every other
// key: the plug-in never hears of those.
std::uint32_t virtualKeyOf(const PageKey& key);

// The pad control of input group 0 a button of the browser's standard pad layout stands for:
// D-pad right (15) is 190, A (0) is 191. -1 for the other buttons.
std::int32_t padControlOf(int button);
inline constexpr int padButtonA = 0, padButtonRight = 15;

// What one key or button asks of the drive.
struct LiveInput {
  enum class Kind { Nothing, Event, Pause, Quit };
  Kind kind = Kind::Nothing;
  ScenarioEvent event;
  // A system key repeat reaches the plug-in but is left out of a recording: the replay repeats a
  // held key by itself.
  bool recorded = true;
};

// Keys with a meaning in the world besides the message the plug-in gets.
enum class WorldAction {
  Throttle,
  Brake,
  GetOutOrIn,
  NextVehicle,
  Jump,
  DieOrRespawn,
  PadRight,
  PadA,
  Ini,
  Pause,
  Quit
};

struct WorldKey {
  const char* name;  // as keyNameOf names it
  const char* label; // as the help line names the key
  WorldAction action;
  const char* help;
};

extern const std::vector<WorldKey> worldKeys;

// The keys that stand in for the pad's buttons, for a machine without one.
bool pressesPad(WorldAction action);

// quillon.ini as the release ships it.
std::string_view shippedIniText();

// quillon.ini as the settings-file key creates it: a text, or a byte-for-byte copy of a file.
struct IniSource {
  std::optional<std::string> text, file;
};

class InputMapper {
public:
  // vehicles: the world's, in the order the next-vehicle key goes through them; create: what
  // the settings-file key writes when there is no quillon.ini.
  InputMapper(std::vector<std::string> vehicles, bool iniPresent, IniSource create);
  // For a drive from this world: quillon.ini there as the world starts with it, and created as
  // the world had it, else as its events first write it, else as the release ships it.
  static InputMapper forWorld(const Scenario& start);

  // The world as it is now decides what the world keys do (get out or in, land, ...).
  LiveInput key(const PageKey& key, const World& world);
  LiveInput padButton(int button, bool down) const;
  bool iniPresent() const { return iniPresent_; }

private:
  bool worldAction(WorldAction action, bool down, const World& world, ScenarioEvent& event,
                   LiveInput& input);
  bool nextVehicle(const World& world, ScenarioEvent& event) const;

  std::vector<std::string> vehicles_;
  bool iniPresent_;
  IniSource create_;
  std::string jumped_; // the vehicle in the air since the jump key went down
};
