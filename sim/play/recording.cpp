// sim/play/recording.cpp - writes a live drive as a scenario file that quillon-sim run replays
// to the same trace: exact times and values, the keys of hand-written files.
#include "sim/play/recording.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "sim/scenario_file/scenario_toml.h"

namespace fs = std::filesystem;

namespace {

// Shortest text that reads back as the same double (frame lengths such as 1000/60).
std::string doubleValue(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// The time as its frame's shortest name: the writer writes a number exactly, and the double
// read from "1.517" is written as 1.517.
double frameTime(const Scenario& scenario, double seconds) {
  return std::strtod(frameTimeText(scenario, seconds).c_str(), nullptr);
}

// [low, high] around a value, to a thousandth; a float's decimal text is not its exact value.
std::pair<double, double> pinned(double value) {
  auto bound = [&](double (*round)(double), double step) {
    char text[32];
    for (double edge = round(value * 1000.0) / 1000.0;; edge += step) {
      std::snprintf(text, sizeof text, "%.3f", edge);
      const double read = std::strtod(text, nullptr);
      if (step < 0 ? read <= value : read >= value) return read;
    }
  };
  return {bound(std::floor, -0.001), bound(std::ceil, 0.001)};
}

// An iniFile by its path from the recording's folder, so that a file in any encoding keeps its
// bytes wherever the recording is read from.
void fromFolder(std::optional<std::string>& file, const fs::path& folder) {
  if (!file) return;
  const fs::path path = fs::path(*file).lexically_normal();
  file = (folder.empty() ? path : path.lexically_proximate(folder.lexically_normal()))
             .generic_string();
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
                          const std::string& folder, const std::vector<std::string>& notes) {
  Scenario drive = start;
  drive.description = "recorded live from " + start.name;
  drive.duration = frameTime(start, start.timeOf(frames));
  fromFolder(drive.iniFile, folder);
  drive.events.clear();
  for (const ScenarioEvent& e : events)
    if (start.frameAt(e.at) < frames) {
      ScenarioEvent& kept = drive.events.emplace_back(e);
      kept.at = frameTime(start, e.at);
      fromFolder(kept.iniFile, folder);
    }
  drive.expectations.clear();
  std::string comment =
      "Driven live with quillon-sim play; quillon-sim run replays it frame for frame.";
  if (end && frames > 0) {
    Expectation& last = drive.expectations.emplace_back();
    last.from = last.to = start.timeOf(frames - 1);
    last.modActive = end->modActive;
    last.reserve = pinned(end->reserve);
    if (end->speed) last.speed = pinned(*end->speed);
    comment += "\nIts [[expect]] pins how the drive ended.";
  }
  for (const std::string& note : notes)
    comment += "\n" + note + " (a replay runs one build throughout)";
  return scenarioToml(drive, {.comment = comment, .name = false});
}
