// sim/scenario/ini_check.cpp - the settings the plug-in reads from a quillon.ini (it reads them
// itself, in a run of one frame), and the surprises explained: values that look on but read off,
// keys the reader never reaches, missing keys and sections.
#include "sim/scenario/ini_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <type_traits>
#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/profile.h"
#include "platform/windows_calls.h"
#include "sim/scenario/suggest.h"
#include "sim/scenario/format.h"
#include "sim/scenario/json.h"
#include "sim/scenario/runner.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> knownKeys = {
#define QUILLON_KNOWN_KEY(key, field, Type, initial) #key,
    QUILLON_SETTINGS(QUILLON_KNOWN_KEY)
#undef QUILLON_KNOWN_KEY
};
// The switches, and whether each is on before the file is read.
struct Switch {
  const char* key;
  bool initiallyOn;
};
template <class Type> constexpr bool isSwitch = std::is_same_v<Type, bool>;
const std::vector<Switch> switches = [] {
  std::vector<Switch> found;
#define QUILLON_SWITCH(key, field, Type, initial)                                                  \
  if (isSwitch<Type>) found.push_back({#key, static_cast<bool>(initial)});
  QUILLON_SETTINGS(QUILLON_SWITCH)
#undef QUILLON_SWITCH
  return found;
}();
constexpr std::size_t shownPerKind = 10; // warnings of one kind beyond this are only counted

const std::string* knownKey(std::string_view name) {
  for (const std::string& key : knownKeys)
    if (sameProfileName(name, key)) return &key;
  return nullptr;
}

std::string upToNul(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

// The profile calls and the C runtime's fopen, through which the file is read as the plug-in
// reads it, take a path in the system's code page on Windows: the file's own path when that code
// page spells every character of it, else its short (8.3) path; empty when neither does.
std::string profileCallPath(const std::string& file) {
#ifdef _WIN32
  const auto inCodePage = [](const std::wstring& wide, std::string& text) {
    BOOL lossy = FALSE;
    const int size = static_cast<int>(wide.size());
    text.resize(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0,
                                    nullptr, &lossy));
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, text.data(),
                        static_cast<int>(text.size()), nullptr, &lossy);
    return !lossy;
  };
  const std::wstring wide = utf8Path(file).native();
  std::string text;
  if (inCodePage(wide, text)) return text;
  std::wstring shortPath(GetShortPathNameW(wide.c_str(), nullptr, 0), L'\0');
  shortPath.resize(GetShortPathNameW(wide.c_str(), shortPath.data(),
                                     static_cast<DWORD>(shortPath.size())));
  return !shortPath.empty() && inCodePage(shortPath, text) ? text : std::string();
#else
  return file;
#endif
}

// Warnings as they are found, a few of each kind kept and the rest counted (and not written:
// a huge file's millions of lines cost a count each).
class Warnings {
public:
  void add(std::string_view kind, std::size_t line, std::string message) {
    addWith(kind, line, [&] { return std::move(message); });
  }
  template <class Write> void addWith(std::string_view kind, std::size_t line, Write write) {
    if (kinds_[kind]++ < shownPerKind) warnings_.push_back({line, write()});
  }
  void finish(IniCheck& check) {
    std::stable_sort(warnings_.begin(), warnings_.end(),
                     [](const IniWarning& a, const IniWarning& b) { return a.line < b.line; });
    check.warnings = std::move(warnings_);
    for (const auto& [kind, found] : kinds_)
      if (found > shownPerKind)
        check.unsaid.push_back(std::to_string(found - shownPerKind) + " more " + std::string(kind));
  }

private:
  std::vector<IniWarning> warnings_;
  std::map<std::string_view, std::size_t> kinds_; // kind (a literal) -> how many were found
};

// Where the profile reader finds each key: only the first [CONFIGURATION] section counts, and in
// it only the first line of each name.
class Layout {
public:
  explicit Layout(Warnings& warnings) : warnings_(warnings) {}

  void see(const ProfileLine& line) {
    if (line.isSection) return enter(line);
    const std::string* key = knownKey(line.name);
    if (state_ != Inside) return outside(line, key);
    if (!key) return unknown(line);
    const auto [first, added] = firstLine_.emplace(*key, line.number);
    if (!added)
      warnings_.add("repeated keys", line.number,
                    *key + " appears again (first at line " + std::to_string(first->second) +
                        "); the first one counts");
    else if (!line.hasEquals)
      warnings_.add("lines without '='", line.number,
                    *key + " has no '=': the plug-in reads it as empty, and no later " + *key +
                        " line counts");
  }

  bool hasSection() const { return sectionLine_ != 0; }
  std::size_t lineOf(const std::string& key) const {
    const auto found = firstLine_.find(key);
    return found == firstLine_.end() ? 0 : found->second;
  }
  bool present(const std::string& key) const { return firstLine_.count(key) != 0; }

private:
  enum State { Before, Inside, After };

  void enter(const ProfileLine& line) {
    section_ = upToNul(line.section);
    sectionAt_ = line.number;
    const bool ours = sameProfileName(line.section, "CONFIGURATION");
    if (ours && state_ == Before) {
      state_ = Inside;
      sectionLine_ = line.number;
      return;
    }
    if (state_ == Inside) state_ = After;
    if (ours)
      warnings_.add("second sections", line.number,
                    "a second [CONFIGURATION] section (the first is at line " +
                        std::to_string(sectionLine_) +
                        "): the plug-in reads only the first, so the keys below are ignored");
    else if (section_.size() < 20 && !closestName(section_, {"CONFIGURATION"}).empty())
      warnings_.add("misspelt sections", line.number,
                    "section [" + section_ + "] is not [CONFIGURATION]; its keys are ignored");
  }

  void outside(const ProfileLine& line, const std::string* key) {
    if (!key) return; // another program's setting, or a note
    std::string where;
    if (sectionAt_ == 0)
      where = "comes before any [CONFIGURATION] section";
    else if (sameProfileName(section_, "CONFIGURATION"))
      where = "is in a second [CONFIGURATION] section (line " + std::to_string(sectionAt_) +
              "), which the plug-in does not read";
    else
      where = "is in section [" + section_ + "] (line " + std::to_string(sectionAt_) +
              "), not in [CONFIGURATION]";
    warnings_.add("keys outside [CONFIGURATION]", line.number,
                  *key + " " + where + ", so it is ignored");
  }

  void unknown(const ProfileLine& line) {
    const std::string name = upToNul(line.name);
    if (name.starts_with(";")) return; // a comment
    if (!line.hasEquals) {
      warnings_.add("lines without '='", line.number,
                    "no '=' on this line, so it is ignored" +
                        std::string(name.starts_with("#") ? " (comments start with ';')" : ""));
      return;
    }
    warnings_.addWith("unknown keys", line.number, [&] {
      std::string message = "unknown key \"" + name + "\" is ignored" + didYouMean(name, knownKeys);
      if (name.starts_with("#")) message += " ('#' does not start a comment; ';' does)";
      return message;
    });
  }

  Warnings& warnings_;
  State state_ = Before;
  std::size_t sectionLine_ = 0;                  // of the first [CONFIGURATION]
  std::string section_;                          // the section the lines now stand in
  std::size_t sectionAt_ = 0;                    // and its line; 0 before any section
  std::map<std::string, std::size_t> firstLine_; // known key (its proper spelling) -> line
};

// The value the plug-in gets for a key: the same call with the same 32-byte buffer.
std::string readValue(const std::string& path, const char* key) {
  char value[32];
  GetPrivateProfileStringA("CONFIGURATION", key, "", value, sizeof value, path.c_str());
  return value;
}

// Checks each value against what the plug-in made of it, and says what the game will do.
class Values {
public:
  Values(const std::string& path, const Layout& layout, const Settings& read, Warnings& warnings)
      : path_(path), layout_(layout), read_(read), warnings_(warnings) {}

  void check() {
    if (!layout_.hasSection()) {
      warnings_.add("missing sections", 0,
                    "no [CONFIGURATION] section: the plug-in finds none of its keys, so every "
                    "switch reads as off and maxVel as 0 km/h (boosting never happens)");
      return;
    }
    checkActivationKey();
    checkMaxVel();
    for (const Switch& each : switches)
      checkSwitch(each);
  }

private:
  void warn(std::size_t line, std::string message) {
    warnings_.add("values", line, std::move(message));
  }
  void checkTruncation(const char* key, const std::string& value) {
    if (value.size() == 31)
      warn(layout_.lineOf(key),
           std::string(key) + ": only the first 31 characters of the value are read");
  }

  void checkActivationKey() {
    const char* const key = settingKey::activateKeyScript;
    if (!layout_.present(key)) return; // the key simply stays F5
    const std::string value = readValue(path_, key);
    if (std::any_of(std::begin(keyNames), std::end(keyNames),
                    [&](const char* name) { return value == name; }))
      return;
    std::string message = std::string(key) + " = \"" + value +
                          "\" matches no key name, so the key stays " +
                          keyName(read_.activationKey);
    for (const char* name : keyNames)
      if (sameProfileName(value, name))
        message += "; names are case-sensitive: write " + std::string(name);
    message += " (accepted: F1-F12, NUMPAD0-NUMPAD9)";
    warn(layout_.lineOf(key), message);
  }

  void checkMaxVel() {
    const std::string key = settingKey::maxVel;
    if (!layout_.present(key)) {
      warn(0, "no " + key + ": it reads as 0 km/h, so boosting never happens (add e.g. " + key +
                  "=300)");
      return;
    }
    const std::string value = readValue(path_, key.c_str());
    checkTruncation(key.c_str(), value);
    const float read = read_.maxVel;
    const std::string said = key + " = \"" + value + "\" reads as " + generalText(read) + " km/h";
    const std::size_t line = layout_.lineOf(key);
    if (std::isinf(read) && read > 0)
      warn(line, said + ": the boost has no top speed");
    else if (read <= 0 || std::isnan(read))
      warn(line, said + ", so boosting never happens");
    else if (value.find_first_not_of("0123456789.+-eEdD \t") != std::string::npos)
      warn(line, said + "; the text after the number is ignored");
    else if (read < 50)
      warn(line, key + " is in km/h: boosting stops above " + generalText(read) + " km/h");
  }

  void checkSwitch(const Switch& each) {
    const char* const key = each.key;
    if (!layout_.present(key)) {
      if (each.initiallyOn)
        warn(0, std::string("no ") + key + ": it reads as off (0), not as the default on");
      return;
    }
    const std::string value = readValue(path_, key);
    checkTruncation(key, value);
    if (value == "1" || value == "0") return;
    if (value.empty()) {
      warn(layout_.lineOf(key), std::string(key) + " is empty, so it reads as off");
      return;
    }
    warn(layout_.lineOf(key), std::string(key) + " = \"" + value +
                                  "\" reads as off: only 1 switches it on, and 0 or anything "
                                  "else is off" +
                                  (value.find(';') != std::string::npos
                                       ? " (a ';' after a value is part of the value, not a "
                                         "comment)"
                                       : ""));
  }

  const std::string& path_;
  const Layout& layout_;
  const Settings& read_;
  Warnings& warnings_;
};

// The plug-in itself reads the file: one frame of a run whose quillon.ini is a copy of it.
bool readThroughPlugin(const UserPath& file, const std::string& pluginPath, Settings& settings,
                       std::string& error) {
  Scenario scenario;
  scenario.source = file.typed();
  scenario.iniFile = file.fileText();
  scenario.duration = scenario.frameMs / 1000.0; // one frame
  ScenarioRun run(scenario, {.pluginPath = pluginPath, .recordCalls = false});
  if (run.start() && run.step()) {
    const PluginFrame& plugin = run.lastSample();
    if (plugin.settingsLoaded)
      settings = *plugin.settings;
    else
      error = "the plug-in did not read " + file.typed() + " (it did not find it as quillon.ini)";
  }
  const RunResult result = run.finish();
  if (error.empty()) error = result.setupError + result.pluginError;
  return error.empty();
}

// A setting's value as the printout shows it, by its field's type.
std::string shown(std::uint32_t key) {
  const std::string code = hexText(key);
  for (int row = 0; row < keyNameCount; ++row)
    if (keyCodes[row] == key) return std::string(keyNames[row]) + " (" + code + ")";
  return code;
}
std::string shown(float kmh) { return generalText(kmh) + " km/h"; }
std::string shown(bool on) { return onOffText(on); }

std::string keyColumn(std::string key) {
  key.resize(19, ' '); // the longest key and two blanks
  return key;
}

void printSettings(std::ostream& out, const std::string& path, const Settings& s) {
  out << path << " as the plug-in reads it:\n";
#define QUILLON_PRINT_SETTING(key, field, Type, initial)                                           \
  out << "  " << keyColumn(#key) << shown(s.field);                                                \
  if (#key == std::string_view(settingKey::useWKey))                                               \
    out << " (boost with " << boostKeysText(s.useWKey) << ")";                                     \
  out << "\n";
  QUILLON_SETTINGS(QUILLON_PRINT_SETTING)
#undef QUILLON_PRINT_SETTING
}

} // namespace

bool checkIniFile(const UserPath& file, const std::string& pluginPath, IniCheck& check,
                  std::string& error) {
  const std::string& path = file.typed();
  const std::string read = file.fileText();
  std::error_code code;
  if (fs::is_directory(file.file(), code)) {
    error = "cannot read " + path + ": it is a directory";
    return false;
  }
  if (!fs::exists(file.file(), code)) {
    error = "cannot read " + path + ": no such file";
    return false;
  }
  check = IniCheck{};
  if (!readThroughPlugin(file, pluginPath, check.settings, error)) return false;
  if (!explainIni(read, check)) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

bool explainIni(const std::string& file, IniCheck& check) {
  Warnings warnings;
  Layout layout(warnings);
  const std::string callPath = profileCallPath(file);
  if (callPath.empty() ||
      !walkProfile(callPath.c_str(), [&](const ProfileLine& line) { layout.see(line); }))
    return false;
  // Given a bare file name, Windows' profile calls look in the Windows directory: the file is
  // read by its absolute path, as the plug-in's own .\quillon.ini names its folder.
  Values(callPath, layout, check.settings, warnings).check();
  warnings.finish(check);
  return true;
}

std::vector<std::string> iniWarningTexts(const std::string& file, const Settings& settings) {
  IniCheck check{settings, {}, {}};
  if (!explainIni(file, check)) return {};
  std::vector<std::string> texts;
  for (const IniWarning& warning : check.warnings)
    texts.push_back((warning.line ? "line " + std::to_string(warning.line) + ": " : std::string()) +
                    warning.message);
  for (const std::string& unsaid : check.unsaid)
    texts.push_back(unsaid + " not shown");
  return texts;
}

int runIniCommand(const UserPath& file, const std::string& pluginPath, bool json,
                  std::ostream& out, std::ostream& err) {
  IniCheck check;
  std::string error;
  const std::string& path = file.typed();
  if (!checkIniFile(file, pluginPath, check, error)) {
    err << "quillon-sim: " << error << "\n";
    return 2;
  }
  for (const IniWarning& warning : check.warnings)
    err << path << (warning.line ? ":" + std::to_string(warning.line) : std::string())
        << ": warning: " << warning.message << "\n";
  for (const std::string& unsaid : check.unsaid)
    err << path << ": warning: " << unsaid << " not shown\n";
  if (json)
    out << settingsJson(check.settings) << "\n";
  else
    printSettings(out, path, check.settings);
  return 0;
}
