// sim/scenario_file/scenario_toml.cpp - writes a Scenario as the TOML text the loader reads back
// as the same scenario.
#include "sim/scenario_file/scenario_toml.h"

#include <cmath>
#include <sstream>
#include <string_view>

#include "sim/scenario/format.h"

namespace {

// The length of the UTF-8 sequence starting at text[i], or 0 where the bytes are not one
// (overlong forms, surrogates and code points past U+10FFFF are not UTF-8 either).
std::size_t utf8Length(const std::string& text, std::size_t i) {
  // Bytes are read as unsigned so that comparisons against 0x80 and above hold even where char is
  // signed.
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char first = byte(i);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF; // what the second byte may be
  // C0 and C1 could only start overlong two-byte forms, so a two-byte lead begins at C2.
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    // After E0 the second byte must be A0 or more, or three bytes would spell what two can; after
    // ED it stops at 9F, since ED A0 to ED BF are the surrogates.
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    // F0 needs a second byte of 90 or more against overlong forms, and F4 stops at 8F so the code
    // point stays at or below U+10FFFF.
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The bounds test comes first, so a sequence cut off by the end of the text returns 0 without
  // reading past it.
  if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

std::uint32_t codePoint(const std::string& text, std::size_t i, std::size_t length) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  // 0x7F >> length keeps the lead byte's payload bits (0x1F for two bytes, 0x0F for three, 0x07
  // for four); for C3 A9 that is 3, then 3 << 6 | 0x29 gives 0xE9.
  std::uint32_t code = byte(i) & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k)
    code = code << 6 | (byte(i + k) & 0x3F);
  return code;
}

void escape(std::string& out, std::uint32_t code) {
  static const char hex[] = "0123456789ABCDEF";
  const int digits = code > 0xFFFF ? 8 : 4;
  out += digits == 8 ? "\\U" : "\\u";
  // The shift starts at the top digit (12 or 28) and steps down by 4, so digits come out most
  // significant first.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out += hex[(code >> shift) & 15];
}

// A TOML basic string, quotes included; text with line breaks as a """ block, as hand-written ini
// texts are (unless it starts with one, which a block would drop).
std::string tomlString(const std::string& text) {
  // find runs first, so front() is only reached on a text that is not empty.
  const bool block =
      text.find('\n') != std::string::npos && text.front() != '\n' && text.front() != '\r';
  std::string out = block ? "\"\"\"" : "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t length = utf8Length(text, i);
      escape(out, length ? codePoint(text, i, length) : c); // else the byte as Latin-1
      // This skips the continuation bytes; the loop's ++i then moves past the last one.
      if (length) i += length - 1;
      continue;
    }
    // The two strings run in parallel: a character's place in named picks its letter in letters,
    // so a tab at index 3 becomes \t.
    constexpr std::string_view named = "\"\\\b\t\f\r", letters = "\"\\btfr";
    if (c == '\n') {
      // A block keeps line breaks as they are; a one-line string needs them escaped.
      out += block ? "\n" : "\\n";
    } else if (const std::size_t at = named.find(static_cast<char>(c));
               at != std::string_view::npos) {
      out += '\\';
      out += letters[at];
    } else if (c < 0x20 || c == 0x7F) {
      escape(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + (block ? "\"\"\"" : "\"");
}

// A number as TOML reads it back exactly: always a float, never an integer out of range.
std::string numberText(std::string text) {
  // Text without a point or exponent would read back as a TOML integer: "12" becomes "12.0", while
  // "1e+20" stays as it is.
  if (text.find_first_of(".en") == std::string::npos) text += ".0"; // n: inf and nan
  return text;
}
std::string number(double value) {
  // NaN and infinities use TOML's own float words, and only negative infinity takes a sign.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return numberText(shortestText(value));
}
// The shortest text that reads back as the same float, through the double the loader reads.
std::string number(float value) {
  // A non-finite float is widened and reuses the double's nan and inf words.
  return std::isfinite(value) ? numberText(floatText(value)) : number(double(value));
}

std::string flag(bool value) { return value ? "true" : "false"; }

std::string resolution(int width, int height) {
  return "[" + std::to_string(width) + ", " + std::to_string(height) + "]";
}

std::string key(std::uint32_t code) {
  const std::string name = keyName(code);
  return name.starts_with("0x") ? name : tomlString(name); // a code is a TOML integer
}

// One value, or a list when there are several.
template <class T, class Text> std::string listOf(const std::vector<T>& items, Text text) {
  // With exactly one item it is written bare; an empty vector gives "[]", since the list stays
  // empty.
  if (items.size() == 1) return text(items.front());
  std::string list;
  for (const T& item : items)
    list += (list.empty() ? "" : ", ") + text(item);
  return "[" + list + "]";
}

std::string range(const std::pair<double, double>& range) {
  // Equal bounds collapse to one number: {3, 3} gives 3.0, and {1, 2.5} gives [1.0, 2.5].
  if (range.first == range.second) return number(range.first);
  return "[" + number(range.first) + ", " + number(range.second) + "]";
}

std::string argument(const ArgumentCheck& check) {
  switch (check.kind) {
  case ArgumentCheck::Kind::Range:
    return range(check.range);
  case ArgumentCheck::Kind::Flag:
    return flag(check.flag);
  case ArgumentCheck::Kind::Text:
    return tomlString(check.text);
  case ArgumentCheck::Kind::Any:
    break;
  }
  // Any, and any kind not named in the switch, is written as the string "*".
  return "\"*\"";
}

class Writer {
public:
  Writer(const Scenario& scenario, const TomlOptions& options) : s_(scenario), o_(options) {}

  // Top-level keys have to come before the first table header, because TOML gives every key after
  // a header to that table; the order of tables then follows the scenario's vectors.
  std::string write() {
    writeTop();
    for (const VehicleSetup& v : s_.vehicles)
      writeVehicle(v);
    writePlayer();
    for (const ScenarioEvent& e : s_.events)
      writeEvent(e);
    for (const Expectation& e : s_.expectations)
      writeExpectation(e);
    return out_.str();
  }

private:
  void line(const char* key, const std::string& value) { out_ << key << " = " << value << "\n"; }

  void writeTop() {
    // A default Scenario is the yardstick for the keys written only when they differ from it.
    const Scenario plain;
    std::istringstream comment(o_.comment);
    // Each comment line becomes "# text", and an empty line a bare "#"; an empty comment writes
    // nothing.
    for (std::string text; std::getline(comment, text);)
      out_ << (text.empty() ? "#" : "# " + text) << "\n";
    if (o_.name) line("name", tomlString(s_.name));
    if (!s_.description.empty()) line("description", tomlString(s_.description));
    if (s_.frameMs != plain.frameMs) line("frameMs", number(s_.frameMs));
    if (s_.startTick != plain.startTick) line("startTick", std::to_string(s_.startTick));
    // Unlike frameMs and startTick, duration and resolution are always written.
    line("duration", number(s_.duration));
    line("resolution", resolution(s_.screenWidth, s_.screenHeight));
    writeIni(s_.ini, s_.iniFile);
  }

  void writeIni(const std::optional<std::string>& text, const std::optional<std::string>& file) {
    if (text) line("ini", tomlString(*text));
    if (file) line("iniFile", tomlString(*file));
  }

  void writeVehicle(const VehicleSetup& v) {
    const VehicleSetup plain;
    // Each vehicle opens a new [[vehicle]] array entry, after a blank line.
    out_ << "\n[[vehicle]]\n";
    line("name", tomlString(v.name));
    line("kind", tomlString(vehicleKindName(v.kind)));
    line("speed", number(v.speed));
    if (v.inAir != plain.inAir) line("inAir", flag(v.inAir));
    if (v.onAllWheels != plain.onAllWheels) line("onAllWheels", flag(v.onAllWheels));
    line("cruiseSpeed", number(v.cruiseSpeed));
  }

  void writePlayer() {
    // The table is left out when none of its three keys is set; dead and throttle are only ever
    // written as true.
    if (!s_.startVehicle && !s_.startDead && !s_.throttle) return;
    out_ << "\n[player]\n";
    if (s_.startVehicle) line("vehicle", tomlString(*s_.startVehicle));
    if (s_.startDead) line("dead", "true");
    if (s_.throttle) line("throttle", "true");
  }

  // Each action under its key, in the order the keys act (event_list.h).
  void writeEvent(const ScenarioEvent& e) {
    out_ << "\n[[event]]\n";
    line("at", number(e.at));
// The macro expands once per event kind in QUILLON_EVENT_KINDS order, and the empty eventValue tag
// picks the valueText overload for that key's value type.
#define QUILLON_WRITE_EVENT_KEY(key, field, Value, flags)                                          \
  if (eventFieldSet(e.field)) line(#key, valueText(e.field, eventValue::Value{}));
    QUILLON_EVENT_KINDS(QUILLON_WRITE_EVENT_KEY)
#undef QUILLON_WRITE_EVENT_KEY
  }

  // An event key's value, by the kind of value it takes.
  using Text = std::optional<std::string>;
  static std::string valueText(const Text& text, eventValue::IniText) { return tomlString(*text); }
  static std::string valueText(const Text& file, eventValue::IniFile) { return tomlString(*file); }
  static std::string valueText(bool, eventValue::Yes) { return "true"; }
  static std::string valueText(const std::vector<std::uint32_t>& codes, eventValue::Keys) {
    return listOf(codes, key);
  }
  static std::string valueText(const std::vector<std::int32_t>& controls, eventValue::Controls) {
    return listOf(controls, [](std::int32_t c) { return std::to_string(c); });
  }
  static std::string valueText(const Text& name, eventValue::Vehicle) { return tomlString(*name); }
  static std::string valueText(const Text& name, eventValue::Target) { return tomlString(*name); }
  static std::string valueText(const std::optional<float>& speed, eventValue::Speed) {
    return number(*speed);
  }
  static std::string valueText(const std::optional<bool>& value, eventValue::OnOff) {
    return flag(*value);
  }
  static std::string valueText(const std::optional<std::pair<int, int>>& size,
                               eventValue::Resolution) {
    return resolution(size->first, size->second);
  }

  void writeExpectation(const Expectation& e) {
    out_ << "\n[[expect]]\n";
    // Differing bounds are written as a from/to window, equal ones as a single at.
    if (e.from != e.to) {
      line("from", number(e.from));
      line("to", number(e.to));
    } else if (s_.frameCount() > 0 && e.from == s_.timeOf(s_.frameCount() - 1)) {
      line("at", "\"end\""); // as the loader reads "end": no text of the time could say it better
    } else {
      line("at", number(e.from));
    }
    if (e.modActive) line("modActive", flag(*e.modActive));
    // Key names are paired with pointers to the three optional ranges, so one loop writes each one
    // that is set, in this order.
    const std::pair<const char*, const std::optional<std::pair<double, double>>*> ranges[] = {
        {"reserve", &e.reserve}, {"speed", &e.speed}, {"speedKmh", &e.speedKmh}};
    for (const auto& [name, value] : ranges)
      if (*value) line(name, range(**value));
    if (e.banner) line("banner", tomlString(*e.banner));
    if (e.status) line("status", tomlString(*e.status));
    if (e.noBanner) line("noBanner", "true");
    if (e.noStatus) line("noStatus", "true");
    if (!e.called.empty()) line("called", listOf(e.called, tomlString));
    if (!e.notCalled.empty()) line("notCalled", listOf(e.notCalled, tomlString));
    if (!e.native.empty()) line("native", tomlString(e.native));
    if (e.count) {
      // The count bounds are doubles, cast to int64 and written as TOML integers: {2, 2} gives 2,
      // and {1, 4} gives [1, 4].
      const auto whole = [](double n) { return std::to_string(static_cast<std::int64_t>(n)); };
      line("count", e.count->first == e.count->second
                        ? whole(e.count->first)
                        : "[" + whole(e.count->first) + ", " + whole(e.count->second) + "]");
    }
    // args is always a bracketed list, even for one check: a single Any gives ["*"].
    if (!e.args.empty()) {
      std::string list;
      for (const ArgumentCheck& check : e.args)
        list += (list.empty() ? "" : ", ") + argument(check);
      line("args", "[" + list + "]");
    }
  }

  // These are references, so a Writer must not outlive the scenario and options it was given.
  const Scenario& s_;
  const TomlOptions& o_;
  std::ostringstream out_;
};

} // namespace

std::string scenarioToml(const Scenario& scenario, const TomlOptions& options) {
  // A temporary Writer is used for a single write, so out_ starts empty.
  return Writer(scenario, options).write();
}
