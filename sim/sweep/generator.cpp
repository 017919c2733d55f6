// sim/sweep/generator.cpp - seeded random scenarios, valid by construction, and the scenario
// around one quillon.ini: each built as a Scenario and written by the scenario file writer.
#include "sim/sweep/generator.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "settings/setting_list.h"
#include "sim/scenario/event_kinds.h"
#include "sim/scenario_file/scenario_toml.h"
#include "sim/sweep/random.h"

namespace {

// A number to a thousandth, as a hand-written file would give it.
double thousandths(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return std::strtod(text, nullptr);
}
float thousandthsFloat(double value) { return static_cast<float>(thousandths(value)); }

// "F5", "SHIFT", "A", or a code such as "0x11".
std::uint32_t keyCode(const std::string& key) {
  std::uint32_t code = 0;
  if (key.starts_with("0x"))
    return static_cast<std::uint32_t>(std::strtoul(key.c_str(), nullptr, 16));
  keyCodeFromName(key, code);
  return code;
}

std::vector<std::uint32_t> keyCodes(const std::vector<std::string>& keys) {
  std::vector<std::uint32_t> codes;
  for (const std::string& key : keys)
    codes.push_back(keyCode(key));
  return codes;
}

const std::vector<std::string> activationKeys = {"F1",      "F5",      "F9",     "F12",
                                                 "NUMPAD0", "NUMPAD5", "NUMPAD9"};
const std::vector<std::string> otherKeys = {"A", "D", "S", "X", "1", "0x11", "0x12", "0x1B"};
const std::vector<std::string> kinds = {"car", "car", "bike", "plane", "heli", "boat", "train"};

// A value for each setting, by its type, written well or badly: a key name, a number of km/h, a
// switch. A setting of a new type does not build until it has one.
std::string drawnValue(SeededRandom& random, std::string_view, std::uint32_t) {
  static const std::vector<std::string> keys = {"F5", "F7",  "F12", "NUMPAD3",
                                                "f5", "F13", "",    "F1 "};
  return random.pick(keys);
}
std::string drawnValue(SeededRandom& random, std::string_view, float) {
  static const std::vector<std::string> maxVels = [] {
    std::vector<std::string> values = {"300", "120", "60", "0", "999", "250.5", "-5", ""};
    for (const std::string& odd : oddMaxVelValues())
      values.push_back(odd);
    return values;
  }();
  return random.chance(3) ? random.pick(maxVels) : "300";
}
// Infinite reserve mostly off and the W key mostly on, so that drives boost and run dry.
std::string drawnValue(SeededRandom& random, std::string_view key, bool) {
  static const std::vector<std::string> switches = {"1", "0", "", "true", "01", " 1", "1.0", "yes"};
  if (key == settingKey::infiniteNitro) return random.chance(4) ? random.pick(switches) : "0";
  if (key == settingKey::useWKey) return random.chance(2) ? "1" : random.pick(switches);
  return random.pick(switches);
}

// A [CONFIGURATION] with each setting present or not, in the reader's order.
std::string randomIni(SeededRandom& random) {
  std::string text = random.chance(8) ? "" : "[CONFIGURATION]\n";
  const auto line = [&](const char* key, const std::string& value) {
    if (!random.chance(6)) text += std::string(key) + "=" + value + "\n";
  };
#define QUILLON_RANDOM_SETTING(key, field, Type, initial)                                          \
  line(#key, drawnValue(random, #key, Type{}));
  QUILLON_SETTINGS(QUILLON_RANDOM_SETTING)
#undef QUILLON_RANDOM_SETTING
  return text;
}

// The kinds the drive's own code below makes, where the world allows them, and iniFile, which
// the drive around a settings file makes. A kind the sweep is to make and not here is drawn from
// its value's type and kept where the event rules allow it, so it needs nothing of its own here.
constexpr EventKind madeByHand[] = {
    EventKind::ini,       EventKind::iniFile,     EventKind::removeIni,   EventKind::keyDown,
    EventKind::keyUp,     EventKind::keyTap,      EventKind::controlDown, EventKind::controlUp,
    EventKind::leave,     EventKind::enter,       EventKind::switchTo,    EventKind::die,
    EventKind::respawn,   EventKind::vehicle,     EventKind::speed,       EventKind::cruiseSpeed,
    EventKind::inAir,     EventKind::onAllWheels, EventKind::throttle,    EventKind::brake,
    EventKind::resolution};

constexpr bool isMadeByHand(EventKind kind) {
  for (EventKind made : madeByHand)
    if (made == kind) return true;
  return false;
}

constexpr bool isDrawn(const EventKindInfo& kind) {
  return (kind.flags & eventFlag::Sweep) && !isMadeByHand(kind.kind);
}

constexpr std::size_t drawnKindCount = [] {
  std::size_t count = 0;
  for (const EventKindInfo& kind : eventKinds)
    count += isDrawn(kind);
  return count;
}();

// Those kinds, in the list's order.
constexpr std::array<EventKind, drawnKindCount> drawnKinds = [] {
  std::array<EventKind, drawnKindCount> kinds{};
  std::size_t i = 0;
  for (const EventKindInfo& kind : eventKinds)
    if (isDrawn(kind)) kinds[i++] = kind.kind;
  return kinds;
}();

// What the world holds as the events go, so each event is one the game could see.
struct Tracked {
  std::vector<std::string> vehicles;
  std::optional<std::string> in;   // the vehicle the player sits in
  std::optional<std::string> last; // the last one entered, which outlives getting out
  bool dead = false;
  bool iniThere = false;
  bool throttle = false, brake = false;
  std::set<std::string> keysHeld;
  std::set<int> controlsHeld;
};

class Drive {
public:
  Drive(std::uint64_t seed, const RandomDriveOptions& options) : random_(seed), options_(options) {}

  std::string write() {
    writeTop();
    writeWorld();
    check_ = EventCheck(s_);
    double at = 0.0;
    const double lastEvent = duration_ - frameMs_ / 1000.0 - 0.01; // on a frame of the run
    while ((at += step()) < lastEvent)
      writeEvent(at);
    return scenarioToml(s_, {.comment = "a random drive", .name = false});
  }

private:
  double step() {
    return random_.chance(4) ? random_.between(0.0, 0.1) : random_.between(0.1, 2.5);
  }

  void writeTop() {
    const std::vector<double> frames = {1000.0 / 60, 1000.0 / 60, 1000.0 / 30, 1000.0 / 144,
                                        8,           50,          250};
    frameMs_ = random_.pick(frames);
    duration_ = random_.chance(5) ? random_.between(30, 240) : random_.between(3, 30);
    duration_ = options_.duration.value_or(duration_); // drawn all the same: the rest stays
    s_.duration = thousandths(duration_);
    s_.frameMs = thousandths(frameMs_);
    if (random_.chance(4))
      s_.startTick = 4294967295u - random_.below(20000);
    else if (random_.chance(6))
      s_.startTick = random_.below(8000);
    if (random_.chance(6)) {
      const std::vector<std::pair<int, int>> sizes = {
          {1920, 1080}, {1, 1}, {800, 600}, {16384, 16384}, {3840, 1080}};
      std::tie(s_.screenWidth, s_.screenHeight) = random_.pick(sizes);
    }
    if (!random_.chance(5)) {
      s_.ini = randomIni(random_);
      state_.iniThere = true;
    }
  }

  void writeWorld() {
    const int count = 1 + random_.below(4);
    for (int i = 0; i < count; ++i) {
      const std::string name = "v" + std::to_string(i);
      state_.vehicles.push_back(name);
      VehicleSetup& v = s_.vehicles.emplace_back();
      v.name = name;
      parseVehicleKind(random_.pick(kinds), v.kind);
      v.speed = thousandthsFloat(random_.between(0, 60));
      v.cruiseSpeed = thousandthsFloat(random_.between(0, 90));
      if (random_.chance(8)) v.inAir = true;
      if (random_.chance(8)) v.onAllWheels = false;
    }
    if (!random_.chance(4)) {
      state_.in = state_.last = random_.pick(state_.vehicles);
      s_.startVehicle = *state_.in;
    }
    if (random_.chance(12)) s_.startDead = state_.dead = true;
    if (random_.chance(2)) s_.throttle = state_.throttle = true;
  }

  // One to three actions that can stand together; the loader acts them in its own order, so
  // those whose validity depends on one another (getting in, dying) come one per event.
  void writeEvent(double at) {
    ScenarioEvent& e = s_.events.emplace_back();
    e.at = thousandths(at);
    if (!drawnKind(e)) {
      const int actions = random_.chance(3) ? 1 + random_.below(3) : 1;
      std::set<std::string> used;
      for (int i = 0; i < actions; ++i)
        action(e, used);
    }
    ScenarioEvent nothing;
    nothing.at = e.at;
    // An event must do something, and only what the rules allow where it stands; the drive's
    // own picture of the player follows the rules' after each event.
    if (e == nothing || EventCheck(check_).act(e)) {
      e = nothing;
      e.keysTapped = {keyCode("F5")};
    }
    check_.act(e);
    state_.in = check_.in;
    state_.last = check_.last;
    state_.dead = check_.dead;
    state_.iniThere = check_.ini;
    state_.controlsHeld = check_.held;
  }

  // Now and then, one of the kinds no code here makes, alone in its event, with a value drawn
  // from its type: each about as often as one kind made here. False when there is none or this
  // event is not one.
  bool drawnKind(ScenarioEvent& e) {
    if (drawnKinds.empty()) return false;
    const int pick = random_.below(static_cast<int>(std::size(madeByHand) + drawnKinds.size()));
    if (pick >= static_cast<int>(drawnKinds.size())) return false;
    switch (drawnKinds[static_cast<std::size_t>(pick)]) {
#define QUILLON_DRAWN_KIND(key, field, Value, flags)                                               \
  case EventKind::key:                                                                             \
    drawn(eventValue::Value{}, e.field);                                                           \
    break;
      QUILLON_EVENT_KINDS(QUILLON_DRAWN_KIND)
#undef QUILLON_DRAWN_KIND
    }
    return true;
  }

  // A value of each type an event key takes. A key of a new type does not build until it has one.
  void drawn(eventValue::IniText, std::optional<std::string>& text) { text = randomIni(random_); }
  void drawn(eventValue::IniFile, std::optional<std::string>&) {} // a random drive has no files
  void drawn(eventValue::Yes, bool& yes) { yes = true; }
  void drawn(eventValue::Keys, std::vector<std::uint32_t>& keys) {
    keys = {keyCode(random_.chance(2) ? random_.pick(activationKeys) : random_.pick(otherKeys))};
  }
  void drawn(eventValue::Controls, std::vector<std::int32_t>& controls) {
    controls = {190 + random_.below(2)};
  }
  void drawn(eventValue::Vehicle, std::optional<std::string>& name) {
    name = random_.pick(state_.vehicles);
  }
  void drawn(eventValue::Target, std::optional<std::string>& name) {
    name = random_.pick(state_.vehicles);
  }
  void drawn(eventValue::Speed, std::optional<float>& speed) {
    speed = thousandthsFloat(random_.between(0, 90));
  }
  void drawn(eventValue::OnOff, std::optional<bool>& on) { on = random_.chance(2); }
  void drawn(eventValue::Resolution, std::optional<std::pair<int, int>>& size) {
    size = std::pair<int, int>{1 + random_.below(2560), 1 + random_.below(1440)};
  }

  void action(ScenarioEvent& e, std::set<std::string>& used) {
    const auto once = [&](const char* key) { return used.insert(key).second; };
    switch (random_.below(14)) {
    case 0:
    case 1:
      if (once("keyTap")) tap(e, random_.chance(3) ? random_.pick(activationKeys) : "F5");
      break;
    case 2:
    case 3:
      if (once("keyDown") && !used.count("keyUp")) keysDown(e);
      break;
    case 4:
      if (once("keyUp") && !used.count("keyDown")) keysUp(e);
      break;
    case 5:
      if (once("controls")) controls(e);
      break;
    case 6:
    case 7:
      if (used.empty()) player(e, used);
      break;
    case 8:
    case 9:
      if (once("vehicle")) vehicleChange(e);
      break;
    case 10:
      if (once("throttle")) e.throttle = flip(state_.throttle);
      break;
    case 11:
      if (once("brake")) e.brake = flip(state_.brake);
      break;
    case 12:
      if (once("ini")) iniChange(e);
      break;
    default:
      if (once("resolution") && random_.chance(3))
        e.resolution = std::pair<int, int>{1 + random_.below(2560), 1 + random_.below(1440)};
      break;
    }
  }

  void tap(ScenarioEvent& e, const std::string& key) {
    e.keysTapped = {keyCode(key)};
    state_.keysHeld.erase(key); // its release 50 ms on ends a hold too
  }

  static bool flip(bool& value) { return value = !value; }

  void keysDown(ScenarioEvent& e) {
    std::vector<std::string> down;
    for (const char* key : {"SHIFT", "W"})
      if (!state_.keysHeld.count(key) && !random_.chance(3)) down.push_back(key);
    if (random_.chance(5)) {
      const std::string& other =
          random_.chance(2) ? random_.pick(otherKeys) : random_.pick(activationKeys);
      if (!state_.keysHeld.count(other) && std::find(down.begin(), down.end(), other) == down.end())
        down.push_back(other);
    }
    e.keysDown = keyCodes(down);
    state_.keysHeld.insert(down.begin(), down.end());
  }

  void keysUp(ScenarioEvent& e) {
    std::vector<std::string> up;
    for (const std::string& key : state_.keysHeld)
      if (!random_.chance(3)) up.push_back(key);
    e.keysUp = keyCodes(up);
    for (const std::string& key : up)
      state_.keysHeld.erase(key);
  }

  void controls(ScenarioEvent& e) {
    const int control = random_.chance(4) ? random_.pick(std::vector<int>{21, 71, 72, 189})
                                          : 190 + random_.below(2);
    const bool held = state_.controlsHeld.count(control);
    (held ? e.controlsUp : e.controlsDown).push_back(control);
    if (held)
      state_.controlsHeld.erase(control);
    else
      state_.controlsHeld.insert(control);
  }

  // Getting in, out, across, dying and coming back: only what the player's state allows.
  void player(ScenarioEvent& e, std::set<std::string>& used) {
    used.insert("player");
    if (state_.dead) {
      e.respawn = true; // alive again, on foot
      state_.dead = false;
      state_.in.reset();
      return;
    }
    if (random_.chance(6)) {
      e.die = true;
      state_.dead = true;
      return;
    }
    if (!state_.in) {
      state_.in = state_.last = random_.pick(state_.vehicles);
      e.enter = *state_.in;
    } else if (random_.chance(3) && state_.vehicles.size() > 1) {
      std::string other;
      do
        other = random_.pick(state_.vehicles);
      while (other == *state_.in);
      state_.in = state_.last = other;
      e.switchTo = other;
    } else {
      e.leave = true;
      state_.in.reset();
    }
  }

  // Changes to a vehicle, named unless it is the one the player has.
  void vehicleChange(ScenarioEvent& e) {
    if (!state_.last || random_.chance(4)) e.vehicle = random_.pick(state_.vehicles);
    switch (random_.below(4)) {
    case 0:
      e.speed = thousandthsFloat(
          random_.chance(5) ? random_.pick(std::vector<double>{0, 0.5, 1, 1.001, 83.333, 400})
                            : random_.between(0, 90));
      break;
    case 1:
      e.cruiseSpeed = thousandthsFloat(random_.between(0, 120));
      break;
    case 2:
      e.inAir = random_.chance(2);
      break;
    default:
      e.onAllWheels = random_.chance(2);
      break;
    }
  }

  void iniChange(ScenarioEvent& e) {
    if (state_.iniThere && random_.chance(2)) {
      e.removeIni = true;
      state_.iniThere = false;
      return;
    }
    e.ini = randomIni(random_);
    state_.iniThere = true;
  }

  SeededRandom random_;
  RandomDriveOptions options_;
  Tracked state_;
  Scenario s_;
  EventCheck check_{Scenario{}};      // the rules' view of the player and the file, from the start
  double frameMs_ = 0, duration_ = 0; // as drawn; the scenario's are to a thousandth
};

} // namespace

std::string randomScenario(std::uint64_t seed, const RandomDriveOptions& options) {
  return Drive(seed, options).write();
}

const std::vector<std::string>& oddMaxVelValues() {
  static const std::vector<std::string> values = {"0x12C",
                                                  "0X1A",
                                                  "0x1p8",
                                                  "inf",
                                                  "-inf",
                                                  "INFINITY",
                                                  "nan",
                                                  "NaN(1)",
                                                  "1e39",
                                                  "3.4028236e38",
                                                  "1e309",
                                                  "-1e309",
                                                  "1d2",
                                                  "3D2",
                                                  "1e",
                                                  "300,5",
                                                  "1,5e2",
                                                  "3e-45",
                                                  "1e-50",
                                                  "-0",
                                                  "+250",
                                                  ".5e3",
                                                  "300.",
                                                  "1.#INF",
                                                  "0000000000000000000000000000300",
                                                  "3000000000000000000000000000000",
                                                  "0.00000000000000000000000000001",
                                                  "299.99999999999999999999999999",
                                                  "\x1A"
                                                  "300",
                                                  "\xA0"
                                                  "300",
                                                  "- 300",
                                                  "300km/h",
                                                  "2.5e2xyz"};
  return values;
}

namespace {

// A drive around quillon.ini as `scenario` has it (ini or iniFile).
std::string driveAround(Scenario scenario) {
  scenario.duration = 24.0;
  scenario.vehicles = {{.name = "car", .speed = 5.0f, .cruiseSpeed = 120.0f},
                       {.name = "heli", .kind = VehicleKind::Heli, .speed = 30.0f}};
  scenario.startVehicle = "car";
  scenario.throttle = true;
  const auto event = [&](double at) -> ScenarioEvent& {
    ScenarioEvent& e = scenario.events.emplace_back();
    e.at = at;
    return e;
  };
  const std::vector<std::uint32_t> shiftW = keyCodes({"SHIFT", "W"});
  // Every key the file may name is tapped, so whichever it names switches on; then Shift+W,
  // Shift alone and the pad boost at speeds rising past any cap; in the heli; after the file is
  // gone, and once it is back.
  for (int i = 0; i < 22; ++i)
    event(thousandths(0.3 + 0.2 * i)).keysTapped = {
        keyCode(i < 12 ? "F" + std::to_string(i + 1) : "NUMPAD" + std::to_string(i - 12))};
  event(5.0).keysDown = shiftW;
  event(7.0).keysUp = keyCodes({"W"});
  ScenarioEvent& shiftUp = event(9.0);
  shiftUp.keysUp = keyCodes({"SHIFT"});
  shiftUp.controlsDown = {191};
  ScenarioEvent& faster = event(11.0);
  faster.controlsUp = {191};
  faster.speed = 90.0f;
  event(11.5).keysDown = shiftW;
  event(13.0).switchTo = "heli";
  ScenarioEvent& gone = event(15.0);
  gone.keysUp = shiftW;
  gone.removeIni = true;
  event(17.0).keysTapped = keyCodes({"F5"});
  ScenarioEvent& back = event(19.0);
  back.keysDown = shiftW;
  back.switchTo = "car";
  ScenarioEvent& again = event(20.5); // found again, and not read twice
  again.ini = scenario.ini;
  again.iniFile = scenario.iniFile;
  ScenarioEvent& last = event(22.0);
  last.keysUp = shiftW;
  last.controlsDown = {190, 191};
  return scenarioToml(scenario);
}

} // namespace

std::string iniScenario(std::string_view name, std::string_view iniText) {
  Scenario scenario;
  scenario.name = name;
  scenario.ini = std::string(iniText);
  return driveAround(std::move(scenario));
}

std::string iniFileScenario(std::string_view name, std::string_view iniPath) {
  Scenario scenario;
  scenario.name = name;
  scenario.iniFile = std::string(iniPath);
  return driveAround(std::move(scenario));
}
