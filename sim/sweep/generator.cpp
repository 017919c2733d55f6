// sim/sweep/generator.cpp - seeded random scenarios, valid by construction, and the scenario
// around one quillon.ini.
#include "sim/sweep/generator.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>

#include "sim/sweep/random.h"

namespace {

// Numbers as TOML reads them back exactly: at most three decimals, so both builds start from
// the same value.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

const std::vector<std::string> activationKeys = {"F1",      "F5",      "F9",     "F12",
                                                 "NUMPAD0", "NUMPAD5", "NUMPAD9"};
const std::vector<std::string> otherKeys = {"A", "D", "S", "X", "1", "0x11", "0x12", "0x1B"};
const std::vector<std::string> kinds = {"car", "car", "bike", "plane", "heli", "boat", "train"};

// A [CONFIGURATION] with each key present or not, written well or badly.
std::string randomIni(SeededRandom& random) {
  const std::vector<std::string> switches = {"1", "0", "", "true", "01", " 1", "1.0", "yes"};
  const std::vector<std::string> keys = {"F5", "F7", "F12", "NUMPAD3", "f5", "F13", "", "F1 "};
  std::vector<std::string> maxVels = {"300", "120", "60", "0", "999", "250.5", "-5", ""};
  for (const std::string& odd : oddMaxVelValues())
    maxVels.push_back(odd);
  std::string text = random.chance(8) ? "" : "[CONFIGURATION]\n";
  const auto line = [&](const char* key, const std::string& value) {
    if (!random.chance(6)) text += std::string(key) + "=" + value + "\n";
  };
  line("activateKeyScript", random.pick(keys));
  line("infiniteNitro", random.chance(4) ? random.pick(switches) : "0");
  line("maxVel", random.chance(3) ? random.pick(maxVels) : "300");
  line("screenEffect", random.pick(switches));
  line("soundEffect", random.pick(switches));
  line("useWKey", random.chance(2) ? "1" : random.pick(switches));
  line("allVehicles", random.pick(switches));
  return text;
}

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
  Drive(std::uint64_t seed) : random_(seed) {}

  std::string write() {
    writeTop();
    writeWorld();
    double at = 0.0;
    const double lastEvent = duration_ - frameMs_ / 1000.0 - 0.01; // on a frame of the run
    while ((at += step()) < lastEvent)
      writeEvent(at);
    return out_.str();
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
    out_ << "# a random drive\nduration = " << number(duration_)
         << "\nframeMs = " << number(frameMs_) << "\n";
    if (random_.chance(4))
      out_ << "startTick = " << (4294967295u - random_.below(20000)) << "\n";
    else if (random_.chance(6))
      out_ << "startTick = " << random_.below(8000) << "\n";
    if (random_.chance(6)) {
      const std::vector<std::string> sizes = {"[1920, 1080]", "[1, 1]", "[800, 600]",
                                              "[16384, 16384]", "[3840, 1080]"};
      out_ << "resolution = " << random_.pick(sizes) << "\n";
    }
    if (!random_.chance(5)) {
      out_ << "ini = " << tomlString(randomIni(random_)) << "\n";
      state_.iniThere = true;
    }
  }

  void writeWorld() {
    const int count = 1 + random_.below(4);
    for (int i = 0; i < count; ++i) {
      const std::string name = "v" + std::to_string(i);
      state_.vehicles.push_back(name);
      out_ << "\n[[vehicle]]\nname = \"" << name << "\"\nkind = \"" << random_.pick(kinds)
           << "\"\nspeed = " << number(random_.between(0, 60))
           << "\ncruiseSpeed = " << number(random_.between(0, 90)) << "\n";
      if (random_.chance(8)) out_ << "inAir = true\n";
      if (random_.chance(8)) out_ << "onAllWheels = false\n";
    }
    out_ << "\n[player]\n";
    if (!random_.chance(4)) {
      state_.in = state_.last = random_.pick(state_.vehicles);
      out_ << "vehicle = \"" << *state_.in << "\"\n";
    }
    if (random_.chance(12)) out_ << "dead = true\n", state_.dead = true;
    if (random_.chance(2)) out_ << "throttle = true\n", state_.throttle = true;
  }

  // One to three actions that can stand together; the loader acts them in its own order, so
  // those whose validity depends on one another (getting in, dying) come one per event.
  void writeEvent(double at) {
    out_ << "\n[[event]]\nat = " << number(at) << "\n";
    const auto empty = out_.tellp();
    const int actions = random_.chance(3) ? 1 + random_.below(3) : 1;
    std::set<std::string> used;
    for (int i = 0; i < actions; ++i)
      action(used);
    if (out_.tellp() == empty) out_ << "keyTap = \"F5\"\n"; // an event must do something
  }

  void action(std::set<std::string>& used) {
    const auto once = [&](const char* key) { return used.insert(key).second; };
    switch (random_.below(14)) {
    case 0:
    case 1:
      if (once("keyTap")) tap(random_.chance(3) ? random_.pick(activationKeys) : "F5");
      break;
    case 2:
    case 3:
      if (once("keyDown") && !used.count("keyUp")) keysDown();
      break;
    case 4:
      if (once("keyUp") && !used.count("keyDown")) keysUp();
      break;
    case 5:
      if (once("controls")) controls();
      break;
    case 6:
    case 7:
      if (used.empty()) player(used);
      break;
    case 8:
    case 9:
      if (once("vehicle")) vehicleChange();
      break;
    case 10:
      if (once("throttle")) out_ << "throttle = " << flip(state_.throttle) << "\n";
      break;
    case 11:
      if (once("brake")) out_ << "brake = " << flip(state_.brake) << "\n";
      break;
    case 12:
      if (once("ini")) iniChange();
      break;
    default:
      if (once("resolution") && random_.chance(3))
        out_ << "resolution = [" << 1 + random_.below(2560) << ", " << 1 + random_.below(1440)
             << "]\n";
      break;
    }
  }

  void tap(const std::string& key) {
    out_ << "keyTap = \"" << key << "\"\n";
    state_.keysHeld.erase(key); // its release 50 ms on ends a hold too
  }

  static const char* flip(bool& value) { return (value = !value) ? "true" : "false"; }

  void keysDown() {
    std::vector<std::string> down;
    for (const char* key : {"SHIFT", "W"})
      if (!state_.keysHeld.count(key) && !random_.chance(3)) down.push_back(key);
    if (random_.chance(5)) {
      const std::string& other =
          random_.chance(2) ? random_.pick(otherKeys) : random_.pick(activationKeys);
      if (!state_.keysHeld.count(other) && std::find(down.begin(), down.end(), other) == down.end())
        down.push_back(other);
    }
    if (!down.empty()) out_ << "keyDown = " << keyList(down) << "\n";
    state_.keysHeld.insert(down.begin(), down.end());
  }

  void keysUp() {
    std::vector<std::string> up;
    for (const std::string& key : state_.keysHeld)
      if (!random_.chance(3)) up.push_back(key);
    if (!up.empty()) out_ << "keyUp = " << keyList(up) << "\n";
    for (const std::string& key : up)
      state_.keysHeld.erase(key);
  }

  static std::string keyList(const std::vector<std::string>& keys) {
    std::string list = "[";
    for (const std::string& key : keys)
      list += (list.size() > 1 ? ", " : "") + (key.starts_with("0x") ? key : "\"" + key + "\"");
    return list + "]";
  }

  void controls() {
    const int control = random_.chance(4) ? random_.pick(std::vector<int>{21, 71, 72, 189})
                                          : 190 + random_.below(2);
    const bool held = state_.controlsHeld.count(control);
    out_ << (held ? "controlUp = " : "controlDown = ") << control << "\n";
    if (held)
      state_.controlsHeld.erase(control);
    else
      state_.controlsHeld.insert(control);
  }

  // Getting in, out, across, dying and coming back: only what the player's state allows.
  void player(std::set<std::string>& used) {
    used.insert("player");
    if (state_.dead) {
      out_ << "respawn = true\n"; // alive again, on foot
      state_.dead = false;
      state_.in.reset();
      return;
    }
    if (random_.chance(6)) {
      out_ << "die = true\n";
      state_.dead = true;
      return;
    }
    if (!state_.in) {
      state_.in = state_.last = random_.pick(state_.vehicles);
      out_ << "enter = \"" << *state_.in << "\"\n";
    } else if (random_.chance(3) && state_.vehicles.size() > 1) {
      std::string other;
      do
        other = random_.pick(state_.vehicles);
      while (other == *state_.in);
      state_.in = state_.last = other;
      out_ << "switchTo = \"" << other << "\"\n";
    } else {
      out_ << "leave = true\n";
      state_.in.reset();
    }
  }

  // Changes to a vehicle, named unless it is the one the player has.
  void vehicleChange() {
    if (!state_.last || random_.chance(4))
      out_ << "vehicle = \"" << random_.pick(state_.vehicles) << "\"\n";
    switch (random_.below(4)) {
    case 0:
      out_ << "speed = "
           << number(random_.chance(5)
                         ? random_.pick(std::vector<double>{0, 0.5, 1, 1.001, 83.333, 400})
                         : random_.between(0, 90))
           << "\n";
      break;
    case 1:
      out_ << "cruiseSpeed = " << number(random_.between(0, 120)) << "\n";
      break;
    case 2:
      out_ << "inAir = " << (random_.chance(2) ? "true" : "false") << "\n";
      break;
    default:
      out_ << "onAllWheels = " << (random_.chance(2) ? "true" : "false") << "\n";
      break;
    }
  }

  void iniChange() {
    if (state_.iniThere && random_.chance(2)) {
      out_ << "removeIni = true\n";
      state_.iniThere = false;
      return;
    }
    out_ << "ini = " << tomlString(randomIni(random_)) << "\n";
    state_.iniThere = true;
  }

  SeededRandom random_;
  Tracked state_;
  std::ostringstream out_;
  double frameMs_ = 0, duration_ = 0;
};

} // namespace

std::string randomScenario(std::uint64_t seed) { return Drive(seed).write(); }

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

// iniLine says where quillon.ini comes from: ini = "..." or iniFile = "...".
std::string driveAround(std::string_view name, const std::string& iniLine) {
  std::ostringstream out;
  out << "name = " << tomlString(name) << "\nduration = 24.0\n"
      << iniLine << R"(

[[vehicle]]
name = "car"
speed = 5.0
cruiseSpeed = 120.0

[[vehicle]]
name = "heli"
kind = "heli"
speed = 30.0

[player]
vehicle = "car"
throttle = true
)";
  // Every key the file may name is tapped, so whichever it names switches on; then Shift+W,
  // Shift alone and the pad boost at speeds rising past any cap; in the heli; after the file is
  // gone.
  for (int i = 0; i < 22; ++i)
    out << "\n[[event]]\nat = " << number(0.3 + 0.2 * i) << "\nkeyTap = \""
        << (i < 12 ? "F" + std::to_string(i + 1) : "NUMPAD" + std::to_string(i - 12)) << "\"\n";
  const char* events[] = {
      "at = 5.0\nkeyDown = [\"SHIFT\", \"W\"]",
      "at = 7.0\nkeyUp = \"W\"",
      "at = 9.0\nkeyUp = \"SHIFT\"\ncontrolDown = 191",
      "at = 11.0\ncontrolUp = 191\nspeed = 90.0",
      "at = 11.5\nkeyDown = [\"SHIFT\", \"W\"]",
      "at = 13.0\nswitchTo = \"heli\"",
      "at = 15.0\nkeyUp = [\"SHIFT\", \"W\"]\nremoveIni = true",
      "at = 17.0\nkeyTap = \"F5\"",
      "at = 19.0\nkeyDown = [\"SHIFT\", \"W\"]\nswitchTo = \"car\"",
      "at = 22.0\nkeyUp = [\"SHIFT\", \"W\"]\ncontrolDown = [190, 191]",
  };
  for (const char* event : events)
    out << "\n[[event]]\n" << event << "\n";
  return out.str();
}

} // namespace

std::string iniScenario(std::string_view name, std::string_view iniText) {
  return driveAround(name, "ini = " + tomlString(iniText));
}

std::string iniFileScenario(std::string_view name, std::string_view iniPath) {
  return driveAround(name, "iniFile = " + tomlString(iniPath));
}

std::string tomlString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7F) { // a byte past ASCII as the Latin-1 letter it would be
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}
