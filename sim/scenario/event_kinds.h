// sim/scenario/event_kinds.h - the kinds of event (event_list.h) as a table the tools go through,
// and the check that each action of an event can happen where it stands. What each kind does to
// the world is EventPlayer::apply (events.h), from the same rules (event_kinds.cpp).
// Errors: nothing here fails; a check returns what cannot happen and why.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "sim/scenario/event_list.h"
#include "sim/scenario/scenario.h"

struct EventKindInfo {
  EventKind kind;
  const char* key;      // in a scenario file
  const char* docsType; // as the table in docs/scenarios.md names its value
  unsigned flags;       // eventFlag::
  bool (*isSet)(const ScenarioEvent&);
  bool has(unsigned flag) const { return (flags & flag) != 0; }
};

inline constexpr EventKindInfo eventKinds[] = {
#define QUILLON_EVENT_KIND_INFO(key, field, Value, flags)                                          \
  {EventKind::key, #key, eventValue::Value::docs, [] {                                             \
     using namespace eventFlag;                                                                    \
     return flags;                                                                                 \
   }(),                                                                                            \
   [](const ScenarioEvent& e) { return eventFieldSet(e.field); }},
    QUILLON_EVENT_KINDS(QUILLON_EVENT_KIND_INFO)
#undef QUILLON_EVENT_KIND_INFO
};

// Some action is set: an event must do something.
bool eventDoesSomething(const ScenarioEvent& event);

// "speed, cruiseSpeed, inAir or onAllWheels": the keys the vehicle key is for.
std::string vehicleChangeKeys();

// One action that cannot happen where it stands.
struct EventRefusal {
  const char* key;   // its key
  std::string value; // the one entry of a list at fault; empty: the key's whole value
  std::string why;
};

// The player and the settings file as the events leave them, in time order from the start, so
// that an action the moment rules out is refused: it would do nothing, yet the timeline would
// tell of it. Key messages always reach the plug-in, and throttle, brake or a vehicle's values
// only set what may already be so: those are not tracked.
class EventCheck {
public:
  explicit EventCheck(const Scenario& s)
      : in(s.startVehicle), last(s.startVehicle), dead(s.startDead), ini(s.ini || s.iniFile) {}

  // Acts the event in the runner's order; the first action that cannot happen, if any.
  std::optional<EventRefusal> act(const ScenarioEvent& event);

  std::optional<std::string> in, last; // the vehicle in use; the last one entered
  bool dead, ini;
  std::set<std::int32_t> held; // pad controls
};
