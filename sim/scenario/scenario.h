// sim/scenario/scenario.h - a scripted drive: the world at the start, what the player does and
// when, and what must hold; free of any file format so other front ends can build one.
// Errors: nothing here fails; reading a file does (scenario_file.h).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/world.h"
#include "sim/scenario/event_list.h"

struct VehicleSetup {
  std::string name;
  VehicleKind kind = VehicleKind::Car;
  float speed = 0.0f; // m/s
  bool inAir = false;
  bool onAllWheels = true;
  float cruiseSpeed = 25.0f; // m/s, what the throttle pulls toward
  bool operator==(const VehicleSetup&) const = default;
};

// One thing that happens at a time: a field for each kind of event (event_list.h). Every set
// field acts, in the order of the list.
struct ScenarioEvent {
  double at = 0.0; // seconds of game time
  int line = 0;    // where it stands in the scenario file, for messages
#define QUILLON_EVENT_FIELD(key, field, Value, flags) eventValue::Value::Field field{};
  QUILLON_EVENT_KINDS(QUILLON_EVENT_FIELD)
#undef QUILLON_EVENT_FIELD
  bool operator==(const ScenarioEvent&) const = default;
};

// What one argument of a native's calls must be.
struct ArgumentCheck {
  enum class Kind : std::uint8_t { Any, Range, Flag, Text };
  Kind kind = Kind::Any;
  std::pair<double, double> range{}; // inclusive, for numbers
  bool flag = false;
  std::string text; // the argument contains it
  bool operator==(const ArgumentCheck&) const = default;
};

// What must hold at one time, or in every frame of a span (state checks, noBanner, noStatus,
// args), or somewhere in the span (banner, status, called), or nowhere in it (notCalled), or over
// the whole span (count).
struct Expectation {
  double from = 0.0, to = 0.0; // equal for a single time
  int line = 0;
  std::optional<bool> modActive;
  std::optional<std::pair<double, double>> reserve, speed, speedKmh; // inclusive ranges
  std::optional<std::string> banner, status;      // text a feed post / the status line contains
  bool noBanner = false, noStatus = false;        // nothing posted / shown in the status line
  std::vector<std::string> called, notCalled;     // native names
  std::string native;                             // the native count and args are about
  std::optional<std::pair<double, double>> count; // its calls over the span, inclusive
  std::vector<ArgumentCheck> args; // one per argument, every call; empty: any arguments
  bool operator==(const Expectation&) const = default;
};

struct Scenario {
  std::string name;
  std::string source; // file name used in messages
  std::string description;
  double frameMs = 1000.0 / 60.0;
  // GetTickCount at the start: an hour after the machine started, as in a real session.
  std::uint32_t startTick = 3600000;
  double duration = 10.0; // seconds
  int screenWidth = 1280, screenHeight = 720;
  std::optional<std::string> ini;     // quillon.ini at the start; none when empty
  std::optional<std::string> iniFile; // or a byte-for-byte copy of this file
  std::vector<VehicleSetup> vehicles;
  std::optional<std::string> startVehicle; // the player starts in it; on foot otherwise
  bool startDead = false;
  bool throttle = false;
  std::vector<ScenarioEvent> events; // sorted by time, file order within a time
  std::vector<Expectation> expectations;

  std::uint64_t frameCount() const;                // frames whose start lies before the end
  std::uint64_t frameAt(double seconds) const;     // first frame starting at or after a time
  std::uint64_t lastFrameBy(double seconds) const; // last frame starting at or before a time
  double timeOf(std::uint64_t frame) const { return frame * frameMs / 1000.0; }
  bool operator==(const Scenario&) const = default; // source and lines too
};

// Key names a scenario may use: F1-F12, NUMPAD0-NUMPAD9, SHIFT, A-Z, 0-9.
bool keyCodeFromName(const std::string& name, std::uint32_t& code);
std::string keyName(std::uint32_t code); // "F5", "SHIFT", or "0x2A" for others
