// sim/play/recording.cpp - writes a live drive as a scenario file that quillon-sim run replays
// to the same trace: exact times and values, the keys of hand-written files.
#include "sim/play/recording.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <toml++/toml.h>

namespace fs = std::filesystem;

namespace {

// A TOML string; text with line breaks as a """ block, as hand-written ini texts are.
std::string quoted(const std::string& text) {
  std::ostringstream out;
  const bool block = text.find('\n') != std::string::npos && text.front() != '\n' &&
                     text.front() != '\r'; // a block drops a line break right after its """
  out << toml::toml_formatter{toml::value<std::string>{text},
                              block ? toml::format_flags::allow_multi_line_strings
                                    : toml::format_flags::none};
  return out.str();
}

// Shortest text that reads back as the same float, always with a decimal point.
std::string floatValue(float value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  std::string written(text, end);
  if (written.find_first_of(".e") == std::string::npos) written += ".0";
  return written;
}

// Shortest text that reads back as the same double (frame lengths such as 1000/60).
std::string doubleValue(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// [low, high] around a value, to a thousandth; a float's decimal text is not its exact value.
std::string pinned(double value) {
  auto bound = [&](double (*round)(double), double step) {
    char text[32];
    for (double edge = round(value * 1000.0) / 1000.0;; edge += step) {
      std::snprintf(text, sizeof text, "%.3f", edge);
      const double read = std::strtod(text, nullptr);
      if (step < 0 ? read <= value : read >= value) return std::string(text);
    }
  };
  return "[" + bound(std::floor, -0.001) + ", " + bound(std::ceil, 0.001) + "]";
}

std::string keyValue(std::uint32_t code) {
  const std::string name = keyName(code);
  return name.starts_with("0x") ? name : "\"" + name + "\""; // a code is a TOML integer
}

template <class T, class Text> std::string listValue(const std::vector<T>& items, Text text) {
  if (items.size() == 1) return text(items.front());
  std::string list;
  for (const T& item : items)
    list += (list.empty() ? "" : ", ") + text(item);
  return "[" + list + "]";
}

std::string boolValue(bool value) { return value ? "true" : "false"; }

// quillon.ini's text, or the file it copies by its path from the recording's folder, so that a
// file in any encoding keeps its bytes.
void writeIni(std::ostream& out, const std::optional<std::string>& text,
              const std::optional<std::string>& file, const fs::path& folder) {
  if (text) out << "ini = " << quoted(*text) << "\n";
  if (!file) return;
  const fs::path path = fs::path(*file).lexically_normal();
  out << "iniFile = "
      << quoted((folder.empty() ? path : path.lexically_proximate(folder.lexically_normal()))
                    .generic_string())
      << "\n";
}

void writeVehicle(std::ostream& out, const VehicleSetup& v) {
  const VehicleSetup plain;
  out << "\n[[vehicle]]\nname = " << quoted(v.name) << "\nkind = \"" << vehicleKindName(v.kind)
      << "\"\nspeed = " << floatValue(v.speed) << "\n";
  if (v.inAir != plain.inAir) out << "inAir = " << boolValue(v.inAir) << "\n";
  if (v.onAllWheels != plain.onAllWheels)
    out << "onAllWheels = " << boolValue(v.onAllWheels) << "\n";
  out << "cruiseSpeed = " << floatValue(v.cruiseSpeed) << "\n";
}

void writeStart(std::ostream& out, const Scenario& s, std::uint64_t frames,
                const fs::path& folder) {
  const Scenario plain;
  out << "# Driven live with quillon-sim play; quillon-sim run replays it frame for frame.\n"
      << "description = " << quoted("recorded live from " + s.name) << "\n";
  if (s.frameMs != plain.frameMs) out << "frameMs = " << doubleValue(s.frameMs) << "\n";
  if (s.startTick != plain.startTick) out << "startTick = " << s.startTick << "\n";
  out << "duration = " << frameTimeText(s, s.timeOf(frames)) << "\nresolution = [" << s.screenWidth
      << ", " << s.screenHeight << "]\n";
  writeIni(out, s.ini, s.iniFile, folder);
  for (const VehicleSetup& v : s.vehicles)
    writeVehicle(out, v);
  if (s.startVehicle || s.startDead || s.throttle) {
    out << "\n[player]\n";
    if (s.startVehicle) out << "vehicle = " << quoted(*s.startVehicle) << "\n";
    if (s.startDead) out << "dead = true\n";
    if (s.throttle) out << "throttle = true\n";
  }
}

// Each action under its key, in the order the keys act.
void writeEvent(std::ostream& out, const Scenario& s, const ScenarioEvent& e,
                const fs::path& folder) {
  out << "\n[[event]]\nat = " << frameTimeText(s, e.at) << "\n";
  writeIni(out, e.ini, e.iniFile, folder);
  if (e.removeIni) out << "removeIni = true\n";
  const std::pair<const char*, const std::vector<std::uint32_t>*> keys[] = {
      {"keyDown", &e.keysDown}, {"keyUp", &e.keysUp}, {"keyTap", &e.keysTapped}};
  for (const auto& [name, codes] : keys)
    if (!codes->empty()) out << name << " = " << listValue(*codes, keyValue) << "\n";
  const std::pair<const char*, const std::vector<std::int32_t>*> controls[] = {
      {"controlDown", &e.controlsDown}, {"controlUp", &e.controlsUp}};
  for (const auto& [name, list] : controls)
    if (!list->empty())
      out << name << " = " << listValue(*list, [](int c) { return std::to_string(c); }) << "\n";
  if (e.enter) out << "enter = " << quoted(*e.enter) << "\n";
  if (e.switchTo) out << "switchTo = " << quoted(*e.switchTo) << "\n";
  if (e.leave) out << "leave = true\n";
  if (e.die) out << "die = true\n";
  if (e.respawn) out << "respawn = true\n";
  if (e.vehicle) out << "vehicle = " << quoted(*e.vehicle) << "\n";
  if (e.speed) out << "speed = " << floatValue(*e.speed) << "\n";
  if (e.cruiseSpeed) out << "cruiseSpeed = " << floatValue(*e.cruiseSpeed) << "\n";
  const std::pair<const char*, const std::optional<bool>*> flags[] = {
      {"inAir", &e.inAir},
      {"onAllWheels", &e.onAllWheels},
      {"throttle", &e.throttle},
      {"brake", &e.brake}};
  for (const auto& [name, flag] : flags)
    if (*flag) out << name << " = " << boolValue(**flag) << "\n";
  if (e.resolution)
    out << "resolution = [" << e.resolution->first << ", " << e.resolution->second << "]\n";
}

void writeEnd(std::ostream& out, const Scenario& s, std::uint64_t frames, const EndState& end) {
  out << "\n# How the drive ended.\n[[expect]]\nat = " << frameTimeText(s, s.timeOf(frames - 1))
      << "\nmodActive = " << boolValue(end.modActive) << "\nreserve = " << pinned(end.reserve)
      << "\n";
  if (end.speed) out << "speed = " << pinned(*end.speed) << "\n";
}

} // namespace

std::string frameTimeText(const Scenario& scenario, double seconds) {
  const std::uint64_t frame = scenario.frameAt(seconds);
  char text[40];
  double scale = 1.0;
  for (int decimals = 1; decimals <= 9; ++decimals) {
    scale *= 10.0;
    // Rounded, or cut short: any time after the frame before starts names this frame.
    for (double candidate : {seconds, std::floor(seconds * scale) / scale}) {
      std::snprintf(text, sizeof text, "%.*f", decimals, candidate);
      if (scenario.frameAt(std::strtod(text, nullptr)) == frame) return text;
    }
  }
  return doubleValue(seconds);
}

std::string recordingText(const Scenario& start, const std::vector<ScenarioEvent>& events,
                          std::uint64_t frames, const std::optional<EndState>& end,
                          const std::string& folder) {
  std::ostringstream out;
  writeStart(out, start, frames, folder);
  for (const ScenarioEvent& e : events)
    if (start.frameAt(e.at) < frames) writeEvent(out, start, e, folder);
  if (end && frames > 0) writeEnd(out, start, frames, *end);
  return out.str();
}
