// sim/scenario_file/scenario_file.cpp - TOML scenario loader: typed keys, unknown keys refused,
// times and names checked against the rest of the file.
#include "sim/scenario_file/scenario_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>
#include <sstream>
#include <toml++/toml.h>
#include <utility>

#include "sim/scenario/suggest.h"
#include "sim/core/catalogue.h"
#include "sim/core/user_path.h"
#include "sim/scenario/event_kinds.h"
#include "sim/scenario/format.h"
#include "sim/scenario/json.h"

namespace fs = std::filesystem;

namespace {

// A number as TOML spells it: inf and nan too, the same on every build.
std::string numberText(double value) { return std::isnan(value) ? "nan" : generalText(value); }

// What the file gave, for messages: a value as written (a long text cut short), or what it is.
std::string givenText(const toml::node& node) {
  // A string longer than 40 characters is cut to its first 40, quoted by jsonString, then followed
  // by "..."; shorter strings are shown whole and quoted.
  if (const auto* text = node.as_string()) {
    const std::string& value = text->get();
    return value.size() <= 40 ? jsonString(value) : jsonString(value.substr(0, 40)) + "...";
  }
  if (const auto* number = node.as_integer()) return std::to_string(number->get());
  // Floats go through numberText, so a nan written in the file reads back as nan in the message.
  if (const auto* number = node.as_floating_point()) return numberText(number->get());
  if (const auto* flag = node.as_boolean()) return flag->get() ? "true" : "false";
  if (node.is_array()) return "a list";
  if (node.is_table()) return "a table";
  // Strings, integers, floats, booleans, arrays and tables are handled above, so this wording is
  // left for TOML's date, time and date-time values.
  return "a date or time";
}

// One TOML table of the scenario: typed reads by key, and a check that nothing else is there.
class TableReader {
public:
  // Every key of the table is matched against `known` before any typed read, so a misspelt key
  // fails here, with a suggestion when didYouMean has one. Later reads only look up keys they
  // name.
  TableReader(const toml::table& table, const std::string& source, std::string what,
              std::vector<std::string> known)
      : table_(table), source_(source), what_(std::move(what)), known_(std::move(known)) {
    for (auto&& [key, node] : table_) {
      if (std::find(known_.begin(), known_.end(), key.str()) != known_.end()) continue;
      fail(key.source().begin.line, "unknown key \"" + std::string(key.str()) + "\" in " + what_ +
                                        didYouMean(key.str(), known_));
    }
  }

  // A line of 0 means there is no single key to point at, for example a required key that is
  // missing. The message then names the table's first line from lineOf. The text has the form
  // "source:line: message".
  [[noreturn]] void fail(std::uint32_t line, const std::string& message) const {
    throw ScenarioError(source_ + ":" + std::to_string(line ? line : lineOf()) + ": " + message);
  }
  [[noreturn]] void fail(const toml::node& node, const std::string& message) const {
    fail(node.source().begin.line, message);
  }
  [[noreturn]] void wrongType(const std::string& key, const toml::node& node,
                              const char* wanted) const {
    // Plain values are echoed as written, for example `speed = "fast" is not a number`. Lists,
    // tables and date or time values are named instead, as in `speed is a list, not a number`.
    if (node.is_value() && !node.is_date() && !node.is_time() && !node.is_date_time())
      fail(node, key + " = " + givenText(node) + " is not " + wanted);
    fail(node, key + " is " + givenText(node) + ", not " + wanted);
  }

  // Takes the smallest line among the table's own start and its keys' starts. A start of 0 counts
  // as unknown and is replaced by the next key's line. An [[event]] or [[expect]] is therefore
  // reported at its first line.
  std::uint32_t lineOf() const {
    std::uint32_t line = table_.source().begin.line;
    for (auto&& [key, node] : table_)
      if (!line || key.source().begin.line < line) line = key.source().begin.line;
    return line;
  }
  // Null when the key is absent. Every optional reader below returns nullopt in that case, and
  // callers then apply their own default.
  const toml::node* get(const std::string& key) const { return table_.get(key); }
  bool has(const std::string& key) const { return get(key) != nullptr; }

  // Accepts integers as well as floats and widens an integer to double. Bounds are inclusive.
  // Written as `!(in range)`, the test also refuses nan, because every comparison with nan is
  // false. So frameMs = nan fails as out of range instead of slipping through.
  std::optional<double> number(const std::string& key, double low, double high) const {
    const toml::node* node = get(key);
    if (!node) return std::nullopt;
    if (!node->is_number()) wrongType(key, *node, "a number");
    const double value = node->is_integer() ? static_cast<double>(*node->value<std::int64_t>())
                                            : *node->value<double>();
    if (!(value >= low && value <= high))
      fail(*node, key + " = " + numberText(value) + " is out of range (" + numberText(low) +
                      " to " + numberText(high) + ")");
    return value;
  }
  std::optional<std::int64_t> integer(const std::string& key, std::int64_t low,
                                      std::int64_t high) const {
    const toml::node* node = get(key);
    if (!node) return std::nullopt;
    return integerIn(key, *node, low, high);
  }
  // Takes a node rather than a key, so list items can be checked under a descriptive name such as
  // "resolution width". A float such as 2.0 is refused as not a whole number.
  std::int64_t integerIn(const std::string& key, const toml::node& node, std::int64_t low,
                         std::int64_t high) const {
    if (!node.is_integer()) wrongType(key, node, "a whole number");
    const std::int64_t value = *node.value<std::int64_t>();
    if (value < low || value > high)
      fail(node, key + " = " + std::to_string(value) + " is out of range (" + std::to_string(low) +
                     " to " + std::to_string(high) + ")");
    return value;
  }
  std::optional<bool> boolean(const std::string& key) const {
    const toml::node* node = get(key);
    if (!node) return std::nullopt;
    if (!node->is_boolean()) wrongType(key, *node, "true or false");
    return *node->value<bool>();
  }
  // An action switch such as leave = true; false would do nothing, so it is refused.
  bool flag(const std::string& key) const {
    const std::optional<bool> value = boolean(key);
    if (value && !*value) fail(*get(key), key + " = false does nothing; leave the key out instead");
    return value.value_or(false);
  }
  std::optional<std::string> string(const std::string& key) const {
    const toml::node* node = get(key);
    if (!node) return std::nullopt;
    if (!node->is_string()) wrongType(key, *node, "a string");
    return *node->value<std::string>();
  }
  // A value or a list of values, each checked by read.
  template <class Read> void eachOf(const std::string& key, Read read) const {
    const toml::node* node = get(key);
    if (!node) return;
    if (const toml::array* list = node->as_array()) {
      if (list->empty()) fail(*node, key + " is an empty list");
      for (const toml::node& item : *list)
        read(item);
    } else {
      read(*node);
    }
  }
  // [low, high], or one number for exactly that value; one that no value could meet is refused.
  std::optional<std::pair<double, double>> range(const std::string& key) const {
    const toml::node* node = get(key);
    if (!node) return std::nullopt;
    const std::pair<double, double> range = rangeOf(key, *node);
    if (const std::string why = neverHolds(range); !why.empty()) neverHold(key, *node, range, why);
    return range;
  }
  // A single number v becomes [v, v]. A list must have exactly two numbers, and low equal to high
  // is allowed. With a nan, the low-above-high test is false, so nan passes here and is caught by
  // neverHolds.
  std::pair<double, double> rangeOf(const std::string& key, const toml::node& node) const {
    auto numberOf = [&](const toml::node& item) {
      if (!item.is_number()) wrongType(key, item, "a number or a [low, high] pair of numbers");
      return item.is_integer() ? static_cast<double>(*item.value<std::int64_t>())
                               : *item.value<double>();
    };
    if (!node.is_array()) {
      const double value = numberOf(node);
      return std::pair{value, value};
    }
    const toml::array& list = *node.as_array();
    if (list.size() != 2)
      fail(node, key + " must be one number or [low, high], not a list of " +
                     std::to_string(list.size()));
    const std::pair range{numberOf(list[0]), numberOf(list[1])};
    if (range.first > range.second) fail(node, key + ": low is above high");
    return range;
  }
  // Why no value could meet a range, or empty: inf and -inf only stand for an open end.
  static std::string neverHolds(const std::pair<double, double>& range) {
    if (std::isnan(range.first) || std::isnan(range.second)) return "nothing equals nan";
    if (range.first == HUGE_VAL || range.second == -HUGE_VAL)
      return "no value is infinite (inf and -inf only stand for an open end, as in [0, inf])";
    return {};
  }
  // Echoes the range in the form it was written: a bracketed pair for a list, one number for a
  // single value.
  [[noreturn]] void neverHold(const std::string& key, const toml::node& node,
                              const std::pair<double, double>& range,
                              const std::string& why) const {
    fail(node, key + " = " +
                   (node.is_array()
                        ? "[" + numberText(range.first) + ", " + numberText(range.second) + "]"
                        : numberText(range.first)) +
                   " can never hold: " + why);
  }

private:
  // Both are references, so the table and the source string must outlive the reader. Readers are
  // built on the stack, used, and dropped within one load.
  const toml::table& table_;
  const std::string& source_;
  std::string what_;
  std::vector<std::string> known_;
};

// The sub-table names are listed so that the top-level unknown-key check lets them through. Their
// contents are read by their own TableReader instances in Loader.
const std::vector<std::string> topKeys = {"name",     "description", "frameMs", "startTick",
                                          "duration", "resolution",  "ini",     "iniFile",
                                          "player",   "vehicle",     "event",   "expect"};
const std::vector<std::string> playerKeys = {"vehicle", "dead", "throttle"};
const std::vector<std::string> vehicleKeys = {"name",  "kind",        "speed",
                                              "inAir", "onAllWheels", "cruiseSpeed"};
// at, then each kind of event's key.
const std::vector<std::string> eventKeys = [] {
  std::vector<std::string> keys = {"at"};
  for (const EventKindInfo& kind : eventKinds)
    keys.push_back(kind.key);
  return keys;
}();
const std::vector<std::string> expectKeys = {
    "at",     "from",     "to",       "modActive", "reserve",   "speed",  "speedKmh", "banner",
    "status", "noBanner", "noStatus", "called",    "notCalled", "native", "count",    "args"};

// Used only for didYouMean suggestions on a mistyped key name. It holds 23 names: SHIFT, F1 to F12
// and NUMPAD0 to NUMPAD9. The letters and digits named in the message are not in it.
std::vector<std::string> allKeyNames() {
  std::vector<std::string> names = {"SHIFT"};
  for (int i = 1; i <= 12; ++i)
    names.push_back("F" + std::to_string(i));
  for (int i = 0; i <= 9; ++i)
    names.push_back("NUMPAD" + std::to_string(i));
  return names;
}

// A non-list goes to wrongType, which throws, so list is only dereferenced once it is known to be
// non-null. Width and height must each be whole numbers from 1 to 16384.
std::pair<int, int> readResolution(const TableReader& table, const toml::node& node) {
  const toml::array* list = node.as_array();
  if (!list) table.wrongType("resolution", node, "[width, height] in pixels");
  if (list->size() != 2)
    table.fail(node, "resolution must be [width, height] in pixels, not a list of " +
                         std::to_string(list->size()));
  return {static_cast<int>(table.integerIn("resolution width", (*list)[0], 1, 16384)),
          static_cast<int>(table.integerIn("resolution height", (*list)[1], 1, 16384))};
}

// "0x74": a virtual-key code written as a string ("5" stays the name of the digit key).
bool keyCodeFromText(const std::string& text, std::int64_t& code) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  const char* end = text.data() + text.size();
  const auto [stop, fault] = std::from_chars(text.data() + 2, end, code, 16);
  if (fault == std::errc::result_out_of_range) code = -1; // far out of range, and said so
  return stop == end && (fault == std::errc() || fault == std::errc::result_out_of_range);
}

// Each entry may be an integer, a hex string or a key name. Integers and hex codes must lie in
// 1..254, so 255 or "0xFF" is refused. Names are looked up with keyCodeFromName and do not pass
// through `checked`.
std::vector<std::uint32_t> readKeys(const TableReader& table, const std::string& key) {
  std::vector<std::uint32_t> codes;
  auto checked = [&](const toml::node& item, std::int64_t code, const std::string& written) {
    if (code < 1 || code > 254)
      table.fail(item, key + " = " + written +
                           " is not a Windows key code (they run from 1 to 254, 0x01 to 0xFE)");
    codes.push_back(static_cast<std::uint32_t>(code));
  };
  table.eachOf(key, [&](const toml::node& item) {
    if (item.is_integer()) {
      checked(item, *item.value<std::int64_t>(), std::to_string(*item.value<std::int64_t>()));
      return;
    }
    if (!item.is_string())
      table.wrongType(key, item, "a key name, a virtual-key code or a list of them");
    const std::string name = *item.value<std::string>();
    std::uint32_t code = 0;
    // Hex is tried before names, so "0x41" is taken as code 65 and never looked up as a name.
    if (std::int64_t number = 0; keyCodeFromText(name, number)) {
      checked(item, number, "\"" + name + "\"");
      return;
    }
    if (!keyCodeFromName(name, code)) {
      table.fail(item,
                 "unknown key name \"" + name + "\"" + didYouMean(name, allKeyNames()) +
                     " (names: F1-F12, NUMPAD0-NUMPAD9, SHIFT, A-Z, 0-9, or a code such as 0x74)");
    }
    codes.push_back(code);
  });
  return codes;
}

// Each control is a whole number from 0 to 1000. A single value and a list both give a vector, in
// the order written.
std::vector<std::int32_t> readControls(const TableReader& table, const std::string& key) {
  std::vector<std::int32_t> controls;
  table.eachOf(key, [&](const toml::node& item) {
    controls.push_back(static_cast<std::int32_t>(table.integerIn(key, item, 0, 1000)));
  });
  return controls;
}

// Each name must be found by findNative; otherwise the message suggests the closest known native.
// Duplicates are kept as written.
std::vector<std::string> readNatives(const TableReader& table, const std::string& key) {
  std::vector<std::string> names;
  table.eachOf(key, [&](const toml::node& item) {
    if (!item.is_string()) table.wrongType(key, item, "a native's name or a list of names");
    const std::string name = *item.value<std::string>();
    if (!findNative(name)) {
      table.fail(item, "no native called \"" + name + "\"" + didYouMean(name, nativeNames()));
    }
    names.push_back(name);
  });
  return names;
}

// The key must hold an array whose every item is a table, which is how TOML stores [[key]] blocks.
// A single [key] table, or key = 5, is refused with the spelling to use.
template <class Each>
void forEachTable(const toml::table& root, const std::string& key, const TableReader& top,
                  Each each) {
  const toml::node* node = root.get(key);
  if (!node) return;
  const toml::array* list = node->as_array();
  if (!list) top.fail(*node, key + " must be written as [[" + key + "]] tables");
  for (const toml::node& item : *list) {
    if (!item.is_table())
      top.fail(item, "each " + key + " must be a table, written [[" + key + "]]");
    each(*item.as_table());
  }
}

// top_ is built in the member initializer list, so unknown top-level keys are refused before load
// reads anything. Declaration order puts s_ before top_, which lets top_ use scenario.source.
class Loader {
public:
  Loader(const toml::table& root, Scenario& scenario)
      : root_(root), s_(scenario), top_(root, scenario.source, "the scenario", topKeys) {}

  // The order matters. Timing keys come first because readTime checks event and expectation times
  // against duration and frames. Vehicles come before player and events because vehicleName looks
  // names up in s_.vehicles. Absent keys keep the Scenario's existing values, such as the name
  // taken from the file name, but description resets to empty.
  void load() {
    s_.name = top_.string("name").value_or(s_.name);
    s_.description = top_.string("description").value_or("");
    s_.frameMs = top_.number("frameMs", 0.1, 1000.0).value_or(s_.frameMs);
    // The range tops out at 0xFFFFFFFF, so the cast to uint32 cannot wrap.
    s_.startTick = static_cast<std::uint32_t>(
        top_.integer("startTick", 0, 0xFFFFFFFFll).value_or(s_.startTick));
    s_.duration = top_.number("duration", 0.001, 86400.0).value_or(s_.duration);
    if (const toml::node* node = top_.get("resolution"))
      std::tie(s_.screenWidth, s_.screenHeight) = readResolution(top_, *node);
    std::tie(s_.ini, s_.iniFile) = readIni(top_);
    forEachTable(root_, "vehicle", top_, [&](const toml::table& t) { readVehicle(t); });
    if (const toml::node* node = top_.get("player")) {
      if (!node->is_table()) top_.fail(*node, "player must be a table, written [player]");
      readPlayer(*node->as_table());
    }
    forEachTable(root_, "event", top_, [&](const toml::table& t) { readEvent(t); });
    checkEventsCanHappen();
    forEachTable(root_, "expect", top_, [&](const toml::table& t) { readExpectation(t); });
  }

private:
  // Returns empty when the key is absent. All [[vehicle]] tables are read before [player] and
  // events, so a vehicle may appear anywhere in the file. An empty name never matches, because
  // readVehicle refuses empty names.
  std::string vehicleName(const TableReader& t, const std::string& key) const {
    const std::optional<std::string> name = t.string(key);
    if (!name) return {};
    if (std::none_of(s_.vehicles.begin(), s_.vehicles.end(),
                     [&](const VehicleSetup& v) { return v.name == *name; })) {
      std::vector<std::string> known;
      for (const VehicleSetup& v : s_.vehicles)
        known.push_back(v.name);
      const std::string hint = didYouMean(*name, known);
      t.fail(*t.get(key), "no vehicle named \"" + *name + "\"" +
                              (hint.empty() ? " in the [[vehicle]] tables" : hint));
    }
    return *name;
  }

  // ini = "text" or iniFile = "path" (beside the scenario file unless absolute), not both.
  std::pair<std::optional<std::string>, std::optional<std::string>>
  readIni(const TableReader& t) const {
    const std::optional<std::string> text = t.string("ini");
    return {text, iniFile(t, "iniFile", text.has_value())};
  }
  // `text` is true when the inline-text key is also set, and both together are refused. A relative
  // path is joined to the scenario file's folder, while an absolute one replaces it under
  // std::filesystem's `/`. A status error leaves the file looking absent, so it is reported as "no
  // such file". The result is the absolute path as UTF-8.
  std::optional<std::string> iniFile(const TableReader& t, const std::string& key,
                                     bool text) const {
    const std::optional<std::string> file = t.string(key);
    if (text && file) t.fail(*t.get(key), "use ini or iniFile, not both");
    if (!file) return file;
    const fs::path path = utf8Path(s_.source).parent_path() / utf8Path(*file);
    std::error_code code;
    const fs::file_status status = fs::status(path, code);
    const std::string said = key + " = \"" + *file + "\": ";
    // Written with / on every build, so that the Windows one's messages are the Linux one's.
    if (!fs::exists(status))
      t.fail(*t.get(key), said + "no such file (looked for " + path.generic_string() + ")");
    if (!fs::is_regular_file(status))
      t.fail(*t.get(key), said + path.generic_string() + " is not a file");
    return utf8Text(fs::absolute(path, code));
  }

  // An event key's value, by the kind of value it takes (event_list.h).
  using Event = ScenarioEvent;
  // Each overload is chosen by the tag type of the event key's value, and its return type matches
  // the field the macro in readEvent assigns.
  std::optional<std::string> read(const TableReader& t, const std::string& key, const Event&,
                                  eventValue::IniText) const {
    return t.string(key);
  }
  std::optional<std::string> read(const TableReader& t, const std::string& key, const Event& e,
                                  eventValue::IniFile) const {
    // The "not both" check sees only what e.ini holds when this runs, that is, whatever the event
    // kind table has read into e before this key.
    return iniFile(t, key, e.ini.has_value());
  }
  bool read(const TableReader& t, const std::string& key, const Event&, eventValue::Yes) const {
    return t.flag(key);
  }
  std::vector<std::uint32_t> read(const TableReader& t, const std::string& key, const Event&,
                                  eventValue::Keys) const {
    return readKeys(t, key);
  }
  std::vector<std::int32_t> read(const TableReader& t, const std::string& key, const Event&,
                                 eventValue::Controls) const {
    return readControls(t, key);
  }
  // An absent key gives nullopt. A name not among the [[vehicle]] tables throws inside
  // vehicleName.
  std::optional<std::string> read(const TableReader& t, const std::string& key, const Event&,
                                  eventValue::Vehicle) const {
    const std::string name = vehicleName(t, key);
    return name.empty() ? std::nullopt : std::optional(name);
  }
  std::optional<std::string> read(const TableReader& t, const std::string& key, const Event& e,
                                  eventValue::Target) const {
    return read(t, key, e, eventValue::Vehicle{});
  }
  // Accepts 0 to 1000 and narrows to float. An absent key stays nullopt.
  std::optional<float> read(const TableReader& t, const std::string& key, const Event&,
                            eventValue::Speed) const {
    const std::optional<double> speed = t.number(key, 0.0, 1000.0);
    return speed ? std::optional(static_cast<float>(*speed)) : std::nullopt;
  }
  std::optional<bool> read(const TableReader& t, const std::string& key, const Event&,
                           eventValue::OnOff) const {
    return t.boolean(key);
  }
  std::optional<std::pair<int, int>> read(const TableReader& t, const std::string& key,
                                          const Event&, eventValue::Resolution) const {
    const toml::node* node = t.get(key);
    return node ? std::optional(readResolution(t, *node)) : std::nullopt;
  }

  // What a value asks of the rest of its event, once all of it is read.
  template <class Value> void readAll(const TableReader&, const std::string&, const Event&, Value) {}
  // Fails when e.vehicle is set but no event kind flagged ChangesVehicle is set in the same event,
  // so the vehicle name would have nothing to apply to.
  void readAll(const TableReader& t, const std::string& key, const Event& e, eventValue::Target) {
    const bool changes = std::any_of(std::begin(eventKinds), std::end(eventKinds), [&](auto& kind) {
      return kind.has(eventFlag::ChangesVehicle) && kind.isSet(e);
    });
    if (e.vehicle && !changes)
      t.fail(*t.get(key), key + " names which vehicle " + vehicleChangeKeys() +
                              " change, but there is none of them");
  }

  // A name is required, must not be empty, and must not repeat an earlier vehicle's name. An
  // absent kind leaves v's default kind. Other defaults are speed 0, inAir false, onAllWheels true
  // and cruiseSpeed 25.
  void readVehicle(const toml::table& table) {
    const TableReader t(table, s_.source, "[[vehicle]]", vehicleKeys);
    VehicleSetup v;
    const std::optional<std::string> name = t.string("name");
    if (!name || name->empty()) t.fail(0, "a [[vehicle]] needs a name");
    for (const VehicleSetup& other : s_.vehicles)
      if (other.name == *name) t.fail(*t.get("name"), "a second vehicle named \"" + *name + "\"");
    v.name = *name;
    if (const std::optional<std::string> kind = t.string("kind");
        kind && !parseVehicleKind(*kind, v.kind))
      t.fail(*t.get("kind"),
             "kind must be car, bike, plane, heli, boat or train, not \"" + *kind + "\"");
    v.speed = static_cast<float>(t.number("speed", 0.0, 1000.0).value_or(0.0));
    v.inAir = t.boolean("inAir").value_or(false);
    v.onAllWheels = t.boolean("onAllWheels").value_or(true);
    v.cruiseSpeed = static_cast<float>(t.number("cruiseSpeed", 0.0, 1000.0).value_or(25.0));
    s_.vehicles.push_back(v);
  }

  // startVehicle changes only when a vehicle is named, while dead and throttle fall back to false
  // whenever they are absent.
  void readPlayer(const toml::table& table) {
    const TableReader t(table, s_.source, "[player]", playerKeys);
    if (const std::string name = vehicleName(t, "vehicle"); !name.empty()) s_.startVehicle = name;
    s_.startDead = t.boolean("dead").value_or(false);
    s_.throttle = t.boolean("throttle").value_or(false);
  }

  // A time in the run. A point in time acts at (or checks) the first frame starting at or after
  // it, so it must come no later than the last frame's start; the end of a span may be the end
  // of the run itself.
  double readTime(const TableReader& t, const std::string& key, bool spanEnd = false,
                  const char* hint = "") const {
    const std::optional<double> time = t.number(key, 0.0, 86400.0);
    if (!time) t.fail(0, "missing " + key + " = <seconds>");
    const std::string said = key + " = " + numberText(*time) + " s";
    const std::string run = lastFrameRule(s_) + hint;
    if (*time > s_.duration) t.fail(*t.get(key), said + " is past the end" + run);
    if (!spanEnd && s_.frameAt(*time) >= s_.frameCount())
      t.fail(*t.get(key), said + " is after the last frame" + run);
    return *time;
  }

  // An expectation's at: a time, or "end" for the last frame.
  double readCheckTime(const TableReader& t) const {
    const toml::node& node = *t.get("at");
    if (!node.is_string()) return readTime(t, "at", false, "; at = \"end\" checks the last frame");
    if (node.value<std::string>() != "end")
      t.fail(node, "at = " + givenText(node) + " is neither a time in seconds nor \"end\"");
    return s_.timeOf(s_.frameCount() - 1);
  }

  // All kinds' keys are read first, then the readAll pass runs, so cross-key checks see the
  // complete event. Unknown keys were refused and at is required, so a table of size 1 holds only
  // at. Tables are stored beside events at the same index so later errors can point at lines.
  void readEvent(const toml::table& table) {
    const TableReader t(table, s_.source, "[[event]]", eventKeys);
    ScenarioEvent e;
    e.line = static_cast<int>(t.lineOf());
    e.at = readTime(t, "at");
#define QUILLON_READ_EVENT_KEY(key, field, Value, flags) e.field = read(t, #key, e, eventValue::Value{});
    QUILLON_EVENT_KINDS(QUILLON_READ_EVENT_KEY)
#undef QUILLON_READ_EVENT_KEY
    if (table.size() == 1) t.fail(0, "this [[event]] has a time but nothing happens in it");
#define QUILLON_READ_EVENT_ALL(key, field, Value, flags)                                           \
  if (eventFieldSet(e.field)) readAll(t, #key, e, eventValue::Value{});
    QUILLON_EVENT_KINDS(QUILLON_READ_EVENT_ALL)
#undef QUILLON_READ_EVENT_ALL
    s_.events.push_back(std::move(e));
    eventTables_.push_back(&table);
  }

  // In the order the run acts them: by time, in file order within a time.
  void checkEventsCanHappen() const {
    std::vector<std::size_t> order(s_.events.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return s_.events[a].at < s_.events[b].at;
    });
    EventCheck state(s_);
    for (const std::size_t i : order) {
      const std::optional<EventRefusal> refused = state.act(s_.events[i]);
      if (!refused) continue;
      const TableReader t(*eventTables_[i], s_.source, "[[event]]", eventKeys);
      const toml::node& node = *t.get(refused->key);
      t.fail(node, std::string(refused->key) + " = " +
                       (refused->value.empty() ? givenText(node) : refused->value) +
                       " cannot happen at " + numberText(s_.events[i].at) + " s: " + refused->why);
    }
  }

  // The check time is either at alone, which sets from = to, or both from and to with to strictly
  // later. Unknown keys are already refused, so a table holding only its time keys (size 1 with
  // at, 2 with from and to) checks nothing.
  void readExpectation(const toml::table& table) {
    const TableReader t(table, s_.source, "[[expect]]", expectKeys);
    Expectation e;
    e.line = static_cast<int>(t.lineOf());
    if (t.has("at")) {
      if (t.has("from") || t.has("to")) t.fail(*t.get("at"), "use either at, or from and to");
      e.from = e.to = readCheckTime(t);
    } else {
      if (!t.has("from") || !t.has("to"))
        t.fail(0, "an [[expect]] needs at = <seconds>, or from and to");
      e.from = readTime(t, "from");
      e.to = readTime(t, "to", true);
      if (e.to <= e.from) t.fail(*t.get("to"), "to must be later than from");
    }
    e.modActive = t.boolean("modActive");
    e.reserve = t.range("reserve");
    e.speed = t.range("speed");
    e.speedKmh = t.range("speedKmh");
    e.banner = t.string("banner");
    e.status = t.string("status");
    e.noBanner = t.flag("noBanner");
    e.noStatus = t.flag("noStatus");
    // A positive and a negative check on the same text are refused when both are written.
    if (e.noBanner && e.banner) t.fail(*t.get("noBanner"), "banner and noBanner contradict");
    if (e.noStatus && e.status) t.fail(*t.get("noStatus"), "status and noStatus contradict");
    e.called = readNatives(t, "called");
    e.notCalled = readNatives(t, "notCalled");
    readCalls(t, e);
    if (table.size() == (t.has("at") ? 1u : 2u))
      t.fail(0, "this [[expect]] checks nothing; add modActive, reserve, speed, speedKmh, banner, "
                "status, noBanner, noStatus, called, notCalled, or native with count or args");
    s_.expectations.push_back(std::move(e));
  }

  // native = "NAME" with count = N or [low, high], and/or args = [one check per argument].
  void readCalls(const TableReader& t, Expectation& e) const {
    if (const std::vector<std::string> named = readNatives(t, "native"); !named.empty()) {
      if (named.size() > 1)
        t.fail(*t.get("native"), "native names one native; use one [[expect]] each");
      e.native = named.front();
    }
    if (e.native.empty()) {
      for (const char* key : {"count", "args"})
        if (t.has(key))
          t.fail(*t.get(key),
                 std::string(key) + " needs native = \"NAME\", the native it is about");
      return;
    }
    if (!t.has("count") && !t.has("args"))
      t.fail(*t.get("native"), "native names what count or args check, but there is neither");
    if (const toml::node* node = t.get("count")) {
      auto whole = [&](const toml::node& item) {
        return static_cast<double>(t.integerIn("count", item, 0, 1000000000));
      };
      // A non-list count goes through `whole`, so a float or string is refused there as not a
      // whole number.
      const toml::array* pair = node->as_array();
      if (pair && pair->size() != 2)
        t.fail(*node, "count must be a number of calls or [low, high], not a list of " +
                          std::to_string(pair->size()));
      e.count = pair ? std::pair{whole((*pair)[0]), whole((*pair)[1])}
                     : std::pair{whole(*node), whole(*node)};
      if (e.count->first > e.count->second) t.fail(*node, "count: low is above high");
    }
    if (const toml::node* node = t.get("args")) readArguments(t, *node, e);
  }

  // The name was already found by readNatives in readCalls, so findNative finds it again here. The
  // list needs exactly one entry per argument. Each entry is checked by the argument's type letter
  // from native.args: i or f take a number or range, b takes a boolean or 0/1, s takes text, and
  // "*" takes anything.
  void readArguments(const TableReader& t, const toml::node& node, Expectation& e) const {
    const NativeInfo& native = *findNative(e.native);
    const toml::array* list = node.as_array();
    const std::string kinds = "(" + std::to_string(native.argCount()) + " for " + e.native + ")";
    if (!list || list->size() != static_cast<std::size_t>(native.argCount()))
      t.fail(node, "args must be a list with one entry per argument " + kinds + ", not " +
                       (list ? std::to_string(list->size()) : givenText(node)) +
                       "; \"*\" takes anything");
    for (int i = 0; i < native.argCount(); ++i) {
      const toml::node& item = (*list)[static_cast<std::size_t>(i)];
      const char kind = native.args[i];
      const std::string which = "args: argument " + std::to_string(i + 1) + " of " + e.native;
      ArgumentCheck check;
      // value<std::string>() is empty for non-strings, so only the string "*" matches. For an s
      // argument, "*" is always the wildcard and never the literal text. The check is left as
      // constructed.
      if (item.value<std::string>() == "*") {
      } else if ((kind == 'i' || kind == 'f') && (item.is_number() || item.is_array())) {
        check.kind = ArgumentCheck::Kind::Range;
        check.range = argumentRange(t, which, item, kind);
      } else if (kind == 'b' && (item.is_boolean() || zeroOrOne(item))) {
        check.kind = ArgumentCheck::Kind::Flag;
        // A 0 or 1 written as an integer becomes false or true.
        check.flag = item.is_boolean() ? *item.value<bool>() : *item.value<std::int64_t>() == 1;
      } else if (kind == 's' && item.is_string()) {
        check.kind = ArgumentCheck::Kind::Text;
        check.text = *item.value<std::string>();
      } else {
        // A type letter other than b, s or p falls to the numeric wording, which covers i and f.
        const char* wanted = kind == 'b'   ? "true, false, 1, 0 or \"*\""
                             : kind == 's' ? "a text it contains, or \"*\""
                             : kind == 'p' ? "\"*\" (it is an address)"
                                           : "a number, [low, high] or \"*\"";
        t.fail(item, which + " must be " + wanted);
      }
      e.args.push_back(check);
    }
  }

  // How --trace writes a boolean argument.
  static bool zeroOrOne(const toml::node& item) {
    return item.is_integer() &&
           (*item.value<std::int64_t>() == 0 || *item.value<std::int64_t>() == 1);
  }

  // An argument's range in the argument's own type: a float's bounds are the 32-bit floats they
  // name, so that the shortest texts --trace writes match exactly; an integer's must take in a
  // 32-bit whole number.
  static std::pair<double, double> argumentRange(const TableReader& t, const std::string& which,
                                                 const toml::node& item, char kind) {
    const std::pair<double, double> written = t.rangeOf(which, item);
    std::string why = TableReader::neverHolds(written);
    std::pair<double, double> range = written;
    if (why.empty() && kind == 'f') {
      range = {static_cast<float>(written.first), static_cast<float>(written.second)};
      if (!TableReader::neverHolds(range).empty()) why = "it is beyond the largest 32-bit float";
    }
    if (why.empty() && kind == 'i' &&
        (std::ceil(range.first) > std::floor(range.second) || range.first > INT32_MAX ||
         range.second < INT32_MIN))
      why = "the argument is a 32-bit whole number";
    if (!why.empty()) t.neverHold(which, item, written, why);
    return range;
  }

  const toml::table& root_;
  Scenario& s_;
  TableReader top_;
  std::vector<const toml::table*> eventTables_; // beside s_.events, for the lines of their keys
};

} // namespace

// The default name is the file's base name without ".toml": "drives/city.toml" gives "city". The
// suffix test is case-sensitive, so ".TOML" stays. toml++ parse errors are turned into
// ScenarioError with their line, while Loader's own ScenarioErrors pass through unchanged. Sorting
// happens after Loader is gone, because its eventTables_ indices rely on file order.
Scenario parseScenario(std::string_view text, const std::string& source) {
  Scenario scenario;
  scenario.source = source;
#ifdef _WIN32
  const std::size_t slash = source.find_last_of("\\/"); // Windows takes either separator
#else
  const std::size_t slash = source.find_last_of('/');
#endif
  scenario.name = source.substr(slash == std::string::npos ? 0 : slash + 1);
  if (scenario.name.ends_with(".toml")) scenario.name.resize(scenario.name.size() - 5);
  try {
    // The parsed root lives only inside the try block, and the Loader's references to it end with
    // it.
    const toml::table root = toml::parse(text, source);
    Loader(root, scenario).load();
  } catch (const toml::parse_error& error) {
    throw ScenarioError(source + ":" + std::to_string(error.source().begin.line) + ": " +
                        std::string(error.description()));
  }
  // In time order, file order within a time; sorted once the document is gone, and only when
  // the file did not list them in order already (a long scenario's sort needs a copy of them).
  const auto earlier = [](const ScenarioEvent& a, const ScenarioEvent& b) { return a.at < b.at; };
  if (!std::is_sorted(scenario.events.begin(), scenario.events.end(), earlier))
    std::stable_sort(scenario.events.begin(), scenario.events.end(), earlier);
  return scenario;
}

namespace {

// Appended to every UTF-16 error so the message says how to resave the file.
constexpr char saveAsUtf8[] =
    "save it as UTF-8 (in Notepad: File, Save As, Encoding: UTF-8) and run it again";

// A file saved as UTF-16 with its byte order mark (Notepad's "Unicode", LE, or "Unicode big
// endian"), as UTF-8 with its lines where they were; other text as it is. Throws for UTF-16 that
// is cut short or holds half a character, and for what looks like UTF-16 without its mark.
std::string asUtf8(std::string text, const std::string& path) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Only a two-byte UTF-16 mark switches to conversion. Both branches start the loop at index 2,
  // so the mark itself is dropped and never reaches the TOML parser.
  const bool little = text.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE;
  const bool big = text.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF;
  if (!little && !big) {
    // Text with no mark but a NUL in either of its first two bytes is taken as UTF-16 without a
    // mark and refused, rather than passed on as garbled text.
    if (text.size() >= 2 && (text[0] == '\0' || text[1] == '\0'))
      throw ScenarioError(path + ":1: this looks like UTF-16 text without its byte order mark; " +
                          saveAsUtf8);
    return text;
  }
  std::string utf8;
  // Counts newlines as units are converted, so an error names the line where the bad unit sits.
  std::size_t line = 1;
  const auto unit = [&](std::size_t i) -> std::uint32_t {
    return little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1);
  };
  const auto bad = [&](const char* what) {
    return ScenarioError(path + ":" + std::to_string(line) + ": the file is UTF-16 (" +
                         (little ? "little" : "big") + " endian), and " + what + "; " +
                         saveAsUtf8);
  };
  for (std::size_t i = 2; i < text.size(); i += 2) {
    // An odd byte count leaves a final unit with one byte, which is reported as cut short.
    if (i + 1 == text.size()) throw bad("its last character is cut short");
    std::uint32_t code = unit(i);
    if (code >= 0xDC00 && code <= 0xDFFF) throw bad("it holds half a character");
    // A high surrogate needs a low one after it. `i + 3 < size` makes sure both of its bytes
    // exist, and otherwise 0 stands in and fails the range test. For example, D83D then DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra `i += 2` skips the low unit.
    if (code >= 0xD800 && code <= 0xDBFF) {
      const std::uint32_t low = i + 3 < text.size() ? unit(i + 2) : 0;
      if (low < 0xDC00 || low > 0xDFFF) throw bad("it holds half a character");
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    if (code == '\n') ++line;
    // Encodes the code point in 1 to 4 UTF-8 bytes by range. For example, U+00E9 gives 0xC0|3 = C3
    // and 0x80|0x29 = A9.
    if (code < 0x80) {
      utf8 += static_cast<char>(code);
    } else if (code < 0x800) {
      utf8 += static_cast<char>(0xC0 | code >> 6);
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      utf8 += static_cast<char>(0xE0 | code >> 12);
      utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | code >> 18);
      utf8 += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      utf8 += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return utf8;
}

} // namespace

Scenario loadScenarioFile(const std::string& path) {
  // Opened in binary so the bytes arrive unchanged, with no CRLF translation, as the UTF-16 check
  // and decoding need raw bytes.
  std::ifstream file(utf8Path(path), std::ios::binary);
  if (!file) throw ScenarioError(path + ": cannot open the scenario file");
  std::ostringstream text;
  text << file.rdbuf();
  // Open and read failures give separate messages. The path becomes the source named in every
  // later "file:line" error.
  if (file.bad()) throw ScenarioError(path + ": cannot read the scenario file");
  return parseScenario(asUtf8(std::move(text).str(), path), path);
}

// Builds the suffix readTime appends to its time errors. It tries 3 to 9 decimals and keeps the
// first rounding of the last frame's start that frameAt maps back to that same frame. When none
// does, it keeps shortestText's spelling.
std::string lastFrameRule(const Scenario& scenario) {
  // The last frame's start as a time that names it: three decimals, more where those would
  // round up to the frame after it (frames a fraction of a millisecond long).
  const std::uint64_t last = scenario.frameCount() - 1;
  std::string start = shortestText(scenario.timeOf(last));
  double scale = 1000.0;
  for (int decimals = 3; decimals <= 9; ++decimals, scale *= 10.0)
    if (const double near = std::round(scenario.timeOf(last) * scale) / scale;
        scenario.frameAt(near) == last) {
      start = fixedText(near, decimals);
      break;
    }
  return ": the run lasts " + numberText(scenario.duration) + " s, its last frame starts at " +
         start + " s";
}
