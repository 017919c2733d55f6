// sim/scenario/event_list.h - every kind of scenario event, each declared once: its key in a
// scenario file, its field of ScenarioEvent, the value it takes, and which tools make it. Its rules
// (when it can happen, what it does to the world, how the timeline words it) are beside it in
// event_kinds.cpp; the reader, the writer, the runner, play and the sweep follow from the two.
// Errors: nothing here fails.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// X(key in the file, field of ScenarioEvent, value, flags), in the order an event's actions act,
// which is the order of the table in docs/scenarios.md. Flags: Play, the live drive can make it;
// Sweep, the sweep's drives make it; ChangesVehicle, it changes the vehicle `vehicle` names (by
// default the one in use, else the last one).
// clang-format off
#define QUILLON_EVENT_KINDS(X)                                                                     \
  X(ini,         ini,          IniText,    Play | Sweep)                                           \
  X(iniFile,     iniFile,      IniFile,    Play | Sweep)                                           \
  X(removeIni,   removeIni,    Yes,        Play | Sweep)                                           \
  X(keyDown,     keysDown,     Keys,       Play | Sweep)                                           \
  X(keyUp,       keysUp,       Keys,       Play | Sweep)                                           \
  X(keyTap,      keysTapped,   Keys,       Sweep)                                                  \
  X(controlDown, controlsDown, Controls,   Play | Sweep)                                           \
  X(controlUp,   controlsUp,   Controls,   Play | Sweep)                                           \
  X(leave,       leave,        Yes,        Play | Sweep)                                           \
  X(enter,       enter,        Vehicle,    Play | Sweep)                                           \
  X(switchTo,    switchTo,     Vehicle,    Play | Sweep)                                           \
  X(die,         die,          Yes,        Play | Sweep)                                           \
  X(respawn,     respawn,      Yes,        Play | Sweep)                                           \
  X(vehicle,     vehicle,      Target,     Play | Sweep)                                           \
  X(speed,       speed,        Speed,      Sweep | ChangesVehicle)                                 \
  X(cruiseSpeed, cruiseSpeed,  Speed,      Sweep | ChangesVehicle)                                 \
  X(inAir,       inAir,        OnOff,      Play | Sweep | ChangesVehicle)                          \
  X(onAllWheels, onAllWheels,  OnOff,      Play | Sweep | ChangesVehicle)                          \
  X(throttle,    throttle,     OnOff,      Play | Sweep)                                           \
  X(brake,       brake,        OnOff,      Play | Sweep)                                           \
  X(resolution,  resolution,   Resolution, Sweep)
// clang-format on

namespace eventFlag {
inline constexpr unsigned Play = 1, Sweep = 2, ChangesVehicle = 4;
} // namespace eventFlag

// The values an event key takes: its field's type, and its type as docs/scenarios.md names it.
// The reader and the writer have one function for each; a new one builds only once both do.
namespace eventValue {
struct IniText { // quillon.ini's new text
  using Field = std::optional<std::string>;
  static constexpr const char* docs = "string";
};
struct IniFile { // a file copied byte for byte as quillon.ini, beside the scenario file
  using Field = std::optional<std::string>;
  static constexpr const char* docs = "string";
};
struct Yes { // an action switch: true, or the key left out
  using Field = bool;
  static constexpr const char* docs = "`true`";
};
struct Keys { // virtual-key codes
  using Field = std::vector<std::uint32_t>;
  static constexpr const char* docs = "key or list";
};
struct Controls { // pad controls of group 0
  using Field = std::vector<std::int32_t>;
  static constexpr const char* docs = "integer or list";
};
struct Vehicle { // a vehicle of the scenario, by name
  using Field = std::optional<std::string>;
  static constexpr const char* docs = "vehicle name";
};
struct Target { // the vehicle the ChangesVehicle keys of the event change
  using Field = std::optional<std::string>;
  static constexpr const char* docs = "vehicle name";
};
struct Speed { // m/s, 0 to 1000
  using Field = std::optional<float>;
  static constexpr const char* docs = "number";
};
struct OnOff {
  using Field = std::optional<bool>;
  static constexpr const char* docs = "bool";
};
struct Resolution { // width and height in pixels, 1 to 16384
  using Field = std::optional<std::pair<int, int>>;
  static constexpr const char* docs = "[width, height]";
};
} // namespace eventValue

// One of each, by its key: EventKind::keyTap.
enum class EventKind {
#define QUILLON_EVENT_KIND_ID(key, field, Value, flags) key,
  QUILLON_EVENT_KINDS(QUILLON_EVENT_KIND_ID)
#undef QUILLON_EVENT_KIND_ID
};

// Whether an event's field acts: a switch set, a value given, a list not empty.
inline bool eventFieldSet(bool value) { return value; }
template <class T> bool eventFieldSet(const std::optional<T>& value) { return value.has_value(); }
template <class T> bool eventFieldSet(const std::vector<T>& value) { return !value.empty(); }
