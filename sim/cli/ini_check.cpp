// sim/cli/ini_check.cpp - reads a quillon.ini with the plug-in's own reader and explains the
// surprises: values that look on but read off, unknown key names, missing keys and sections.
#include "sim/cli/ini_check.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/windows_calls.h"
#include "sim/cli/report.h"
#include "sim/cli/suggest.h"
#include "sim/scenario/format.h"

namespace {

// The seven keys in their proper spelling. knownKey returns a pointer into this vector, so the
// first-line map and the warnings use this spelling whatever case the file used, and closestName
// draws its suggestions from it.
const std::vector<std::string> knownKeys = {"activateKeyScript", "infiniteNitro", "maxVel",
                                            "screenEffect",      "soundEffect",   "useWKey",
                                            "allVehicles"};
// The five true-or-false keys, each checked by checkSwitch; activateKeyScript and maxVel have
// their own checks.
const char* const switchKeys[] = {"infiniteNitro", "screenEffect", "soundEffect", "useWKey",
                                  "allVehicles"};

// Line ends are not blanks here because scanLayout has already split the text on them.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// A line of only blanks trims to empty, because begin reaches end before the second loop starts.
std::string trim(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && isBlank(text[begin]))
    ++begin;
  while (end > begin && isBlank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

// Each byte is cast to unsigned char before tolower, since passing a negative char value is
// undefined.
std::string lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Where each key of the file stands, by the profile reader's rules: blanks trimmed, ';' starts
// a comment line, names compared without case, and only the first [CONFIGURATION] counts.
struct Layout {
  // Set by the first [CONFIGURATION] header; when it stays false, Checker skips every per-key
  // check.
  bool hasSection = false;
  // Holds only keys that sit inside the first section and have an '=', so present() is false for a
  // key that is written elsewhere.
  std::map<std::string, int> firstLine; // known key (its proper spelling) -> line
  std::vector<IniWarning> warnings;
};

// Compares without case, so "MAXVEL" returns a pointer to "maxVel"; any other name gives nullptr.
const std::string* knownKey(const std::string& name) {
  for (const std::string& key : knownKeys)
    if (lower(key) == lower(name)) return &key;
  return nullptr;
}

// Sorts one line into comment, header or key. section carries across calls: 0 before our section,
// 1 inside it, 2 after it.
void scanLine(const std::string& raw, int line, int& section, Layout& layout) {
  const std::string text = trim(raw);
  if (text.empty() || text[0] == ';') return;
  // A header needs a ']' after the '['; "[CONFIGURATION" with no ']' is handled below as a key
  // line.
  if (text[0] == '[' && text.rfind(']') != std::string::npos) {
    // The name runs up to the last ']' and is trimmed, so "[ configuration ]" opens our section.
    const std::string name = trim(text.substr(1, text.rfind(']') - 1));
    const bool ours = lower(name) == "configuration";
    if (ours && section == 0) {
      section = 1;
      layout.hasSection = true;
    } else {
      // A foreign section is reported only when closestName finds its name close to CONFIGURATION,
      // as with a misspelling; unrelated sections pass silently.
      if (ours)
        layout.warnings.push_back({line, "a second [CONFIGURATION] section: the plug-in reads only "
                                         "the first, so the keys below are ignored"});
      else if (!closestName(name, {"CONFIGURATION"}).empty())
        layout.warnings.push_back({line, "section [" + name +
                                             "] is not [CONFIGURATION]; its keys "
                                             "are ignored"});
      // Any later header ends our section for good. Before our section the state stays 0, so a
      // [CONFIGURATION] that comes later can still open it.
      section = section == 0 ? 0 : 2;
    }
    return;
  }
  const std::size_t equals = text.find('=');
  // With no '=', substr(0, npos) takes the whole trimmed line as the name.
  const std::string name = trim(text.substr(0, equals));
  const std::string* key = knownKey(name);
  // Outside our section, only a known key with an '=' is worth a warning; every other line there
  // is ignored without one.
  if (section != 1) {
    if (key && equals != std::string::npos)
      layout.warnings.push_back(
          {line, *key + " is outside the [CONFIGURATION] section and is ignored"});
    return;
  }
  if (equals == std::string::npos) {
    layout.warnings.push_back(
        {line, "no '=' on this line, so it is ignored" +
                   std::string(text[0] == '#' ? " (comments start with ';')" : "")});
    return;
  }
  // An unknown key gets a suggestion when one is close, and a hint when it starts with '#'.
  if (!key) {
    const std::string guess = closestName(name, knownKeys);
    std::string message = "unknown key \"" + name + "\" is ignored";
    if (!guess.empty()) message += "; did you mean \"" + guess + "\"?";
    if (!name.empty() && name[0] == '#') message += " ('#' does not start a comment; ';' does)";
    layout.warnings.push_back({line, message});
    return;
  }
  const auto [first, added] = layout.firstLine.emplace(*key, line);
  if (!added)
    layout.warnings.push_back({line, *key + " appears again (first at line " +
                                         std::to_string(first->second) +
                                         "); the first one counts"});
}

Layout scanLayout(const std::string& contents) {
  Layout layout;
  // A three-byte prefix equal to the constant is dropped, so the first line's header or key is
  // compared from the byte after it.
  std::string text = contents.substr(0, 3) == "\xEF\xBB\xBF" ? contents.substr(3) : contents;
  int section = 0; // 0 before ours, 1 inside it, 2 after it
  int line = 1;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    scanLine(text.substr(start, end == std::string::npos ? std::string::npos : end - start), line,
             section, layout);
    if (end == std::string::npos) break;
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    ++line;
  }
  return layout;
}

// The value the plug-in gets for a key: the same call with the same 32-byte buffer.
std::string readValue(const std::string& path, const char* key) {
  // The same 32-byte buffer the plug-in uses, so at most 31 characters come back; checkTruncation
  // relies on that limit.
  char value[32];
  GetPrivateProfileStringA("CONFIGURATION", key, "", value, sizeof value, path.c_str());
  return value;
}

// Holds references to the path, the layout and the result, so it must not outlive them. run()
// reads the file first, then copies the layout's warnings, then adds its own.
class Checker {
public:
  Checker(const std::string& path, const Layout& layout, IniCheck& check)
      : path_(path), layout_(layout), check_(check) {}

  void run() {
    // Default-constructed, so it holds the initial values from the settings list; a missing key is
    // compared against these.
    const Settings before;
    // The same reader the plug-in calls, so check_.settings is exactly what the plug-in ends up
    // with.
    readSettingsFile(check_.settings, path_.c_str());
    check_.warnings = layout_.warnings;
    if (!layout_.hasSection) {
      warn(0, "no [CONFIGURATION] section: the plug-in finds none of its keys, so every switch "
              "reads as off and maxVel as 0 km/h (boosting never happens)");
      return;
    }
    checkActivationKey(before);
    checkMaxVel();
    for (const char* key : switchKeys)
      checkSwitch(key, before);
  }

private:
  int lineOf(const std::string& key) const {
    const auto found = layout_.firstLine.find(key);
    return found == layout_.firstLine.end() ? 0 : found->second;
  }
  bool present(const std::string& key) const { return layout_.firstLine.count(key) != 0; }
  void warn(int line, std::string message) {
    check_.warnings.push_back({line, std::move(message)});
  }
  // A value of exactly 31 characters may have been cut by the buffer, so it is reported even when
  // the file's text was exactly that long.
  void checkTruncation(const char* key, const std::string& value) {
    if (value.size() == 31)
      warn(lineOf(key), std::string(key) + ": only the first 31 characters of the value are read");
  }

  void checkActivationKey(const Settings& before) {
    if (!present("activateKeyScript")) return; // the key simply stays F5
    const std::string value = readValue(path_, "activateKeyScript");
    // An exact, case-sensitive match, as readInto's strcmp requires.
    if (std::any_of(std::begin(keyNames), std::end(keyNames),
                    [&](const char* name) { return value == name; }))
      return;
    std::string message = "activateKeyScript = \"" + value +
                          "\" matches no key name, so the key stays " +
                          std::string(before.activationKey == 0x74 ? "F5" : "as it was");
    // A match that ignores case names the right spelling: "f5" gets "write F5".
    for (const char* name : keyNames)
      if (lower(name) == lower(value))
        message += "; names are case-sensitive: write " + std::string(name);
    message += " (accepted: F1-F12, NUMPAD0-NUMPAD9)";
    warn(lineOf("activateKeyScript"), message);
  }

  void checkMaxVel() {
    if (!present("maxVel")) {
      warn(0, "no maxVel: it reads as 0 km/h, so boosting never happens (add e.g. maxVel=300)");
      return;
    }
    const std::string value = readValue(path_, "maxVel");
    checkTruncation("maxVel", value);
    char* end = nullptr;
    // end shows where parsing stopped. If it is still at the start there is no number; if it is
    // short of the end there is trailing text, so "300kmh" reads as 300 with a warning.
    const double number = std::strtod(value.c_str(), &end); // atof's own reading
    const float read = check_.settings.maxVel;
    const int line = lineOf("maxVel");
    if (end == value.c_str())
      warn(line, "maxVel = \"" + value +
                     "\" is not a number: it reads as 0 km/h, so boosting never happens");
    else if (*end != '\0')
      warn(line, "maxVel = \"" + value + "\" reads as " + floatText(read) +
                     " km/h; the text after the number is ignored");
    // Independent of the first test, so "20x" gets both the trailing-text warning and the under-50
    // warning. A value that is not a number is kept out of the <= 0 branch because it has already
    // been reported.
    if (end != value.c_str() && number <= 0.0)
      warn(line, "maxVel is " + floatText(read) + " km/h, so boosting never happens");
    else if (number > 0.0 && number < 50.0)
      warn(line, "maxVel is in km/h: boosting stops above " + floatText(read) + " km/h");
  }

  void checkSwitch(const char* key, const Settings& before) {
    // Only the three switches that start on can lose something by being absent; infiniteNitro and
    // allVehicles start off, so for them absence changes nothing.
    const bool wasOn = (key == std::string("screenEffect") && before.screenEffect) ||
                       (key == std::string("soundEffect") && before.soundEffect) ||
                       (key == std::string("useWKey") && before.useWKey);
    if (!present(key)) {
      if (wasOn) warn(0, std::string("no ") + key + ": it reads as off (0), not as the default on");
      return;
    }
    const std::string value = readValue(path_, key);
    checkTruncation(key, value);
    // "1" and "0" pass silently; any other value reads as off and gets a hint suited to it.
    if (value == "1" || value == "0") return;
    const std::string shown = std::string(key) + " = \"" + value + "\"";
    if (value.empty())
      warn(lineOf(key), std::string(key) + " is empty, so it reads as off");
    else
      warn(lineOf(key), shown +
                            " reads as off: only 1 switches it on, and 0 or anything else is "
                            "off" +
                            (value.find(';') != std::string::npos
                                 ? " (a ';' after a value is part of the value, not a comment)"
                                 : ""));
  }

  const std::string& path_;
  const Layout& layout_;
  IniCheck& check_;
};

std::string onOff(bool on) { return on ? "on" : "off"; }

void printSettings(std::ostream& out, const std::string& path, const Settings& s) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%02X", s.activationKey);
  std::string keyText = code;
  // The 22 rows are F1-F12 and NUMPAD0-NUMPAD9; a code that is not among them is shown as hex
  // only.
  for (int row = 0; row < 22; ++row)
    if (keyCodes[row] == s.activationKey) keyText = std::string(keyNames[row]) + " (" + code + ")";
  out << path << " as the plug-in reads it:\n"
      << "  activateKeyScript  " << keyText << "\n"
      << "  infiniteNitro      " << onOff(s.infiniteNitro) << "\n"
      << "  maxVel             " << floatText(s.maxVel) << " km/h\n"
      << "  screenEffect       " << onOff(s.screenEffect) << "\n"
      << "  soundEffect        " << onOff(s.soundEffect) << "\n"
      << "  useWKey            " << onOff(s.useWKey)
      << (s.useWKey ? " (boost with Shift+W)" : " (boost with Shift)") << "\n"
      << "  allVehicles        " << onOff(s.allVehicles) << "\n";
}

void printJson(std::ostream& out, const Settings& s) {
  auto flag = [](bool on) { return on ? "true" : "false"; };
  // activationKey is written as a decimal number and maxVel through floatText, so both appear as
  // bare JSON numbers.
  out << "{\"activationKey\":" << s.activationKey << ",\"infiniteNitro\":" << flag(s.infiniteNitro)
      << ",\"maxVel\":" << floatText(s.maxVel) << ",\"screenEffect\":" << flag(s.screenEffect)
      << ",\"soundEffect\":" << flag(s.soundEffect) << ",\"useWKey\":" << flag(s.useWKey)
      << ",\"allVehicles\":" << flag(s.allVehicles) << "}\n";
}

} // namespace

bool checkIniFile(const std::string& path, IniCheck& check, std::string& error) {
  std::error_code code;
  // A directory is refused by name before any open is tried.
  if (std::filesystem::is_directory(path, code)) {
    error = "cannot read " + path + ": it is a directory";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  if (file) contents << file.rdbuf();
  // A failed open or read is reported with errno's text and leaves check untouched.
  if (!file || file.bad()) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  const Layout layout = scanLayout(contents.str());
  // Reset so that nothing from an earlier use of check carries over.
  check = IniCheck{};
  Checker(path, layout, check).run();
  std::stable_sort(check.warnings.begin(), check.warnings.end(),
                   [](const IniWarning& a, const IniWarning& b) { return a.line < b.line; });
  return true;
}

int runIniCommand(const std::string& path, bool json, std::ostream& out, std::ostream& err) {
  IniCheck check;
  std::string error;
  if (!checkIniFile(path, check, error)) {
    err << "quillon-sim: " << error << "\n";
    return 2;
  }
  // Printed as "path:line: warning: ...", or "path: warning: ..." when the line is 0.
  for (const IniWarning& warning : check.warnings)
    err << path << (warning.line ? ":" + std::to_string(warning.line) : std::string())
        << ": warning: " << warning.message << "\n";
  if (json)
    printJson(out, check.settings);
  else
    printSettings(out, path, check.settings);
  return 0;
}
