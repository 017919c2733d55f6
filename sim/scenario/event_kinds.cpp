// sim/scenario/event_kinds.cpp - each kind of event's rules: when it can happen, what it does to
// the world, the keyboard and quillon.ini, and how the timeline words it. A kind of event_list.h
// without its Rules here does not build.
#include "sim/scenario/event_kinds.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "sim/core/user_path.h"
#include "sim/scenario/events.h"
#include "sim/scenario/format.h"

namespace fs = std::filesystem;

namespace {

// An event being acted: what its rules said so far, and the vehicle its changes touch.
struct Acting {
  // The rules act on the world, the run's directory and the keyboard through player; where() also
  // gives the source and line that start each error.
  EventPlayer& player;
  const ScenarioEvent& event;
  double nowMs;
  std::string& error;
  // The parts of the timeline line, in the order of the kinds; apply joins them with ", " only
  // after every rule has acted.
  std::vector<std::string> said;
  // Found once by vehicle() and then kept, so every ChangesVehicle key of one event changes the
  // same vehicle and adds its words to that vehicle's one line.
  SimVehicle* changed = nullptr;
  std::size_t changedSaid = 0; // where the changed vehicle's line is in said

  World& world() { return player.world(); }
  // The vehicle the ChangesVehicle keys touch: the one named, else the one in use, else the
  // last one; null with error set when there is none.
  SimVehicle* vehicle() {
    // Second and later changes in the same event reuse the first lookup and its line, so one event
    // never gets two lines for one vehicle.
    if (changed) return changed;
    World& w = world();
    // A named vehicle wins even when the player is in another one; when that lookup finds nothing,
    // the code falls through to w.vehicle(w.lastVehicle).
    changed = event.vehicle ? w.findVehicle(*event.vehicle) : w.playerVehicle();
    if (!changed) changed = w.vehicle(w.lastVehicle);
    if (!changed) {
      error = player.where(event) + "at " + formatSeconds(event.at) +
              " s the player has no vehicle to change; name one with vehicle = \"...\"";
      return nullptr;
    }
    // The line is pushed when the first change of the event acts, so it sits after the words of
    // the kinds that acted earlier.
    changedSaid = said.size();
    said.push_back(changed->name + ": ");
    return changed;
  }
  // One change of that vehicle, after its name: "sedan: speed 72 km/h, in the air".
  void sayOfVehicle(const std::string& part) {
    // Valid only after vehicle() returned a vehicle, because changedSaid indexes the line that
    // vehicle() pushed.
    std::string& line = said[changedSaid];
    // The first part follows the ": " directly, and each later part gets ", " before it.
    line += (line.ends_with(": ") ? "" : ", ") + part;
  }
};

using Refused = std::optional<EventRefusal>;
// The key is left empty here; EventCheck::act fills it with the kind's name. value names the one
// list entry at fault, or is empty when the whole value is refused.
Refused refused(std::string why, std::string value = {}) {
  return EventRefusal{"", std::move(value), std::move(why)};
}

// One code gives "key " and its name, and two or more give "keys " with the names joined by "+".
// The list is never empty here, because eventFieldSet is false for an empty list.
std::string keyList(const std::vector<std::uint32_t>& codes) {
  std::string list;
  for (std::uint32_t code : codes)
    list += (list.empty() ? "" : "+") + keyName(code);
  return (codes.size() == 1 ? "key " : "keys ") + list;
}

// {1, 3} gives "pad controls 1+3" and {7} gives "pad control 7".
std::string controlList(const std::vector<std::int32_t>& controls) {
  std::string list;
  for (std::int32_t control : controls)
    list += (list.empty() ? "" : "+") + std::to_string(control);
  return (controls.size() == 1 ? "pad control " : "pad controls ") + list;
}

// Each kind's rules: check (may refuse the action where it stands) and act (false with the
// error set when it cannot act). Each is called only for a kind the event sets.
template <EventKind> struct Rules;

struct AlwaysHappens { // keys reach the plug-in, and setting what is so already is harmless
  // A template over any value type, so one check serves Keys, OnOff, Target, Resolution and the
  // rest; it leaves the EventCheck state as it is.
  template <class Value>
  static Refused check(EventCheck&, const ScenarioEvent&, const Value&) {
    return std::nullopt;
  }
};

// Used by both ini and iniFile, each of which passes exactly one of text and file: writeRunIni
// copies the file when one is given, and otherwise writes the text.
bool writeIni(Acting& a, const std::optional<std::string>& text,
              const std::optional<std::string>& file) {
  const bool existed = fs::exists("quillon.ini");
  // On failure the error is the source and line of the event, followed by runIniError's reason,
  // and apply stops.
  if (!writeRunIni(a.player.directory(), text, file)) {
    a.error = a.player.where(a.event) + runIniError(file);
    return false;
  }
  // The file's name alone: its full path differs from machine to machine and build to build.
  a.said.push_back(std::string(existed ? "quillon.ini changed" : "quillon.ini created") +
                   (file ? " (a copy of " + utf8Text(utf8Path(*file).filename()) + ")" : ""));
  return true;
}

template <> struct Rules<EventKind::ini> {
  static Refused check(EventCheck& s, const ScenarioEvent&, const std::string&) {
    // Records that a quillon.ini now exists, so that a later removeIni is allowed.
    s.ini = true;
    return std::nullopt;
  }
  static bool act(Acting& a, const std::string& text) { return writeIni(a, text, std::nullopt); }
};

template <> struct Rules<EventKind::iniFile> {
  static Refused check(EventCheck& s, const ScenarioEvent&, const std::string&) {
    // Same as for ini: a copied file also counts as a quillon.ini that removeIni may take away.
    s.ini = true;
    return std::nullopt;
  }
  static bool act(Acting& a, const std::string& file) { return writeIni(a, std::nullopt, file); }
};

template <> struct Rules<EventKind::removeIni> {
  static Refused check(EventCheck& s, const ScenarioEvent&, bool) {
    // exchange tests the flag and clears it in one step, so a second removeIni in a row is refused
    // unless an ini or an iniFile comes between the two.
    if (!std::exchange(s.ini, false)) return refused("there is no quillon.ini to remove");
    return std::nullopt;
  }
  static bool act(Acting& a, bool) {
    a.player.directory().removeIni();
    a.said.push_back("quillon.ini removed");
    return true;
  }
};

// Not tracked: pressing a key that is already down is sent again, and sendKey keeps the existing
// repeat entry, so the repeat timing does not restart.
template <> struct Rules<EventKind::keyDown> : AlwaysHappens {
  static bool act(Acting& a, const std::vector<std::uint32_t>& codes) {
    // Each code is sent in list order, all at the same nowMs.
    for (std::uint32_t code : codes)
      a.player.sendKey(code, true, a.nowMs);
    a.said.push_back(keyList(codes) + " down");
    return true;
  }
};

template <> struct Rules<EventKind::keyUp> : AlwaysHappens {
  static bool act(Acting& a, const std::vector<std::uint32_t>& codes) {
    for (std::uint32_t code : codes)
      a.player.sendKey(code, false, a.nowMs);
    a.said.push_back(keyList(codes) + " up");
    return true;
  }
};

template <> struct Rules<EventKind::keyTap> : AlwaysHappens {
  static bool act(Acting& a, const std::vector<std::uint32_t>& codes) {
    // tapKey presses the key now and queues its release tapLengthMs later; deliverKeysDue sends
    // that release on a later frame.
    for (std::uint32_t code : codes)
      a.player.tapKey(code, a.nowMs);
    a.said.push_back(keyList(codes) + " tapped");
    return true;
  }
};

template <> struct Rules<EventKind::controlDown> {
  static Refused check(EventCheck& s, const ScenarioEvent&,
                       const std::vector<std::int32_t>& controls) {
    // held is a set, so a control that is already down is refused, and so is a control listed
    // twice in the same event. The control at fault is given as the value.
    for (std::int32_t control : controls)
      if (!s.held.insert(control).second)
        return refused("it is held already", std::to_string(control));
    return std::nullopt;
  }
  static bool act(Acting& a, const std::vector<std::int32_t>& controls) {
    for (std::int32_t control : controls)
      a.world().setControl(control, true);
    a.said.push_back(controlList(controls) + " down");
    return true;
  }
};

template <> struct Rules<EventKind::controlUp> {
  static Refused check(EventCheck& s, const ScenarioEvent&,
                       const std::vector<std::int32_t>& controls) {
    for (std::int32_t control : controls)
      if (!s.held.erase(control)) return refused("it is not held", std::to_string(control));
    return std::nullopt;
  }
  static bool act(Acting& a, const std::vector<std::int32_t>& controls) {
    for (std::int32_t control : controls)
      a.world().setControl(control, false);
    a.said.push_back(controlList(controls) + " up");
    return true;
  }
};

template <> struct Rules<EventKind::leave> {
  static Refused check(EventCheck& s, const ScenarioEvent&, bool) {
    // Death is tested first, so a dead player who is still in a vehicle is refused as dead rather
    // than allowed to get out.
    if (s.dead) return refused("the player is dead");
    // exchange tests in and clears it, so the next leave is refused because the player is already
    // on foot.
    if (!std::exchange(s.in, std::nullopt)) return refused("the player is on foot already");
    return std::nullopt;
  }
  static bool act(Acting& a, bool) {
    a.world().leaveVehicle();
    a.said.push_back("gets out");
    return true;
  }
};

// Into a vehicle, from foot (enter) or from another (switchTo).
struct GettingIn {
  static Refused check(EventCheck& s, const ScenarioEvent&, const std::string& name) {
    if (s.dead) return refused("the player is dead");
    // Only the vehicle in use is refused, so enter and switchTo both pass from foot and from
    // another vehicle.
    if (s.in == name) return refused("the player is in " + name + " already");
    // last is updated together with in, so later VehicleChange checks pass without a vehicle being
    // named.
    s.in = s.last = name;
    return std::nullopt;
  }
  static void getIn(Acting& a, const std::string& name, const char* says) {
    const SimVehicle* v = a.world().findVehicle(name);
    a.world().enterVehicle(v->handle);
    // The words use the world vehicle's name and its kind in parentheses, after the verb the
    // caller passes in.
    a.said.push_back(says + v->name + " (" + vehicleKindName(v->kind) + ")");
  }
};

// enter and switchTo share one check, so neither one needs the player to be on foot or in a
// vehicle; the only difference between them is the word they say.
template <> struct Rules<EventKind::enter> : GettingIn {
  static bool act(Acting& a, const std::string& name) {
    getIn(a, name, "gets into ");
    return true;
  }
};

template <> struct Rules<EventKind::switchTo> : GettingIn {
  static bool act(Acting& a, const std::string& name) {
    getIn(a, name, "switches to ");
    return true;
  }
};

template <> struct Rules<EventKind::die> {
  static Refused check(EventCheck& s, const ScenarioEvent&, bool) {
    // exchange sets dead and reports whether it was already set, so of two dies in a row the
    // second is refused.
    if (std::exchange(s.dead, true)) return refused("the player is dead already");
    return std::nullopt;
  }
  static bool act(Acting& a, bool) {
    a.world().playerDead = true;
    a.said.push_back("player dies");
    return true;
  }
};

template <> struct Rules<EventKind::respawn> {
  static Refused check(EventCheck& s, const ScenarioEvent&, bool) {
    if (!std::exchange(s.dead, false)) return refused("the player is alive");
    // A respawn puts the player on foot, so in is cleared; last is kept, so vehicle changes
    // without a named vehicle still pass.
    s.in.reset();
    return std::nullopt;
  }
  static bool act(Acting& a, bool) {
    a.world().playerDead = false;
    // Leaving the vehicle matches the in that the check cleared, so that check and world agree
    // after a respawn.
    a.world().leaveVehicle();
    a.said.push_back("player respawns on foot");
    return true;
  }
};

// Names the vehicle the changes below touch; acts through them.
template <> struct Rules<EventKind::vehicle> : AlwaysHappens {
  // Does nothing by itself: Acting::vehicle() reads the name when a ChangesVehicle key of the same
  // event acts, and when none does, this key adds no words.
  static bool act(Acting&, const std::string&) { return true; }
};

// A change of a vehicle: without a vehicle named, the player must have had one.
struct VehicleChange {
  template <class Value>
  static Refused check(EventCheck& s, const ScenarioEvent& e, const Value&) {
    // A named vehicle always passes here. With no name, the player must have had a vehicle, either
    // as startVehicle or through an earlier enter or switchTo; being dead or on foot does not
    // matter.
    if (!e.vehicle && !s.last)
      return refused("the player has had no vehicle yet; say which: vehicle = \"...\"");
    return std::nullopt;
  }
};

template <> struct Rules<EventKind::speed> : VehicleChange {
  static bool act(Acting& a, float speed) {
    SimVehicle* v = a.vehicle();
    // With no vehicle, vehicle() has already set the error; returning false makes apply stop at
    // this kind.
    if (!v) return false;
    v->speed = speed;
    a.sayOfVehicle("speed " + formatKmh(speed) + " km/h");
    return true;
  }
};

template <> struct Rules<EventKind::cruiseSpeed> : VehicleChange {
  static bool act(Acting& a, float speed) {
    SimVehicle* v = a.vehicle();
    if (!v) return false;
    v->cruiseSpeed = speed;
    a.sayOfVehicle("cruising speed " + formatKmh(speed) + " km/h");
    return true;
  }
};

template <> struct Rules<EventKind::inAir> : VehicleChange {
  static bool act(Acting& a, bool inAir) {
    SimVehicle* v = a.vehicle();
    if (!v) return false;
    v->inAir = inAir;
    a.sayOfVehicle(inAir ? "in the air" : "on the ground");
    return true;
  }
};

template <> struct Rules<EventKind::onAllWheels> : VehicleChange {
  static bool act(Acting& a, bool onAllWheels) {
    SimVehicle* v = a.vehicle();
    if (!v) return false;
    v->onAllWheels = onAllWheels;
    a.sayOfVehicle(onAllWheels ? "on all wheels" : "not on all wheels");
    return true;
  }
};

template <> struct Rules<EventKind::throttle> : AlwaysHappens {
  static bool act(Acting& a, bool on) {
    // EventCheck does not track throttle or brake, so setting the value they already have is
    // allowed.
    a.world().throttle = on;
    a.said.push_back(on ? "throttle on" : "throttle off");
    return true;
  }
};

template <> struct Rules<EventKind::brake> : AlwaysHappens {
  static bool act(Acting& a, bool on) {
    a.world().brake = on;
    a.said.push_back(on ? "brakes on" : "brakes off");
    return true;
  }
};

template <> struct Rules<EventKind::resolution> : AlwaysHappens {
  static bool act(Acting& a, const std::pair<int, int>& size) {
    a.world().screenWidth = size.first;
    a.world().screenHeight = size.second;
    a.said.push_back("resolution " + std::to_string(size.first) + "x" +
                     std::to_string(size.second));
    return true;
  }
};

// A field's value as its rules take it: the value itself, not whether it is there.
bool valueOf(bool value) { return value; }
// Called only after eventFieldSet has seen a value, so the dereference always has one.
template <class T> const T& valueOf(const std::optional<T>& value) { return *value; }
template <class T> const std::vector<T>& valueOf(const std::vector<T>& value) { return value; }

// An empty list gives an empty string, and each later part is preceded by ", ".
std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts)
    text += (text.empty() ? "" : ", ") + part;
  return text;
}

} // namespace

// An event that sets only the vehicle key counts as doing something, since vehicle is one of the
// kinds in the table.
bool eventDoesSomething(const ScenarioEvent& event) {
  for (const EventKindInfo& kind : eventKinds)
    if (kind.isSet(event)) return true;
  return false;
}

// Keys come in table order. The last two are joined by " or " and the others by ", ", so two keys
// give "a or b" and a single key stands alone.
std::string vehicleChangeKeys() {
  std::vector<const char*> keys;
  for (const EventKindInfo& kind : eventKinds)
    if (kind.has(eventFlag::ChangesVehicle)) keys.push_back(kind.key);
  std::string text;
  for (std::size_t i = 0; i < keys.size(); ++i)
    text += (i == 0 ? "" : i + 1 == keys.size() ? " or " : ", ") + std::string(keys[i]);
  return text;
}

// Checks run in table order against the state built so far, and earlier kinds of the same event
// change that state first: ini followed by removeIni in one event passes. The first refusal
// returns at once, keeps the state changes already made, and gets the kind's key.
std::optional<EventRefusal> EventCheck::act(const ScenarioEvent& e) {
#define QUILLON_EVENT_CHECK(name, field, Value, flags)                                             \
  if (eventFieldSet(e.field))                                                                      \
    if (Refused refusal = Rules<EventKind::name>::check(*this, e, valueOf(e.field))) {             \
      refusal->key = #name;                                                                        \
      return refusal;                                                                              \
    }
  QUILLON_EVENT_KINDS(QUILLON_EVENT_CHECK)
#undef QUILLON_EVENT_CHECK
  return std::nullopt;
}

bool EventPlayer::apply(const ScenarioEvent& e, double nowMs, std::string& said,
                        std::string& error) {
  // said and changed start empty; the error is written only by a rule that fails.
  Acting acting{*this, e, nowMs, error, {}};
#define QUILLON_EVENT_ACT(key, field, Value, flags)                                                \
  if (eventFieldSet(e.field) && !Rules<EventKind::key>::act(acting, valueOf(e.field))) return false;
  QUILLON_EVENT_KINDS(QUILLON_EVENT_ACT)
#undef QUILLON_EVENT_ACT
  said = joined(acting.said);
  return true;
}
