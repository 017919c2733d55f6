// fuzz/scenario_fuzzer.cpp - the scenario loader on arbitrary bytes: either a scenario that holds
// together, or an error naming the file and a line of the text. A scenario read is written again
// by the writer and must read back the same. A short valid scenario is also run: any fault it
// meets names its line too, and the plug-in never misuses the host.
#include <algorithm>
#include <charconv>
#include <set>
#include <string>

#include "fuzz/support/verdict.h"
#include "sim/scenario/runner.h"
#include "sim/scenario_file/scenario_file.h"
#include "sim/scenario_file/scenario_toml.h"

namespace {

constexpr const char* source = "fuzz.toml";

void expectLineInMessage(const std::string& message, std::string_view text) {
  const std::string prefix = std::string(source) + ":";
  std::size_t line = 0;
  const char* digits = message.data() + prefix.size();
  const auto [end, error] = std::from_chars(digits, message.data() + message.size(), line);
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (!message.starts_with(prefix) || error != std::errc() ||
      std::string_view(end).substr(0, 2) != ": ")
    reportBrokenProperty("error without file and line: " + message);
  if (line < 1 || line > lines)
    reportBrokenProperty("error names line " + std::to_string(line) + " of a text of " +
                         std::to_string(lines) + ": " + message);
}

bool knownVehicle(const Scenario& s, const std::optional<std::string>& name) {
  return !name || std::any_of(s.vehicles.begin(), s.vehicles.end(),
                              [&](const VehicleSetup& v) { return v.name == *name; });
}

void expectHoldsTogether(const Scenario& s) {
  if (!(s.frameMs >= 0.1 && s.frameMs <= 1000.0) || !(s.duration > 0.0) || s.frameCount() == 0)
    reportBrokenProperty("frame length or duration out of range");
  std::set<std::string> names;
  for (const VehicleSetup& v : s.vehicles)
    if (!names.insert(v.name).second) reportBrokenProperty("two vehicles named " + v.name);
  if (!knownVehicle(s, s.startVehicle)) reportBrokenProperty("starts in an unknown vehicle");
  for (std::size_t i = 0; i < s.events.size(); ++i) {
    const ScenarioEvent& e = s.events[i];
    if (!(e.at >= 0.0) || s.frameAt(e.at) >= s.frameCount())
      reportBrokenProperty("event at " + std::to_string(e.at) + " s outside the run");
    if (i > 0 && e.at < s.events[i - 1].at) reportBrokenProperty("events out of time order");
    if (!knownVehicle(s, e.enter) || !knownVehicle(s, e.switchTo) || !knownVehicle(s, e.vehicle))
      reportBrokenProperty("event names an unknown vehicle");
  }
  for (const Expectation& e : s.expectations)
    if (!(e.from >= 0.0) || e.to < e.from || e.to > s.duration)
      reportBrokenProperty("expectation span outside the run");
}

// The scenario as written again and read back: the same but for the lines of its tables.
void expectWrittenAlike(const Scenario& scenario) {
  Scenario again;
  const std::string written = scenarioToml(scenario);
  try {
    again = parseScenario(written, source);
  } catch (const ScenarioError& error) {
    reportBrokenProperty("the writer's text does not read back: " + std::string(error.what()) +
                         "\n" + written);
  }
  for (std::size_t i = 0; i < again.events.size() && i < scenario.events.size(); ++i)
    again.events[i].line = scenario.events[i].line;
  for (std::size_t i = 0; i < again.expectations.size() && i < scenario.expectations.size(); ++i)
    again.expectations[i].line = scenario.expectations[i].line;
  if (!(again == scenario)) reportBrokenProperty("the writer's text reads back changed:\n" + written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Scenario scenario;
  try {
    scenario = parseScenario(text, source);
  } catch (const ScenarioError& error) {
    expectLineInMessage(error.what(), text);
    return 0;
  }
  expectHoldsTogether(scenario);
  expectWrittenAlike(scenario);
  if (scenario.frameCount() > 120) return 0; // longer runs only slow the fuzzer down
  const RunResult result = runScenario(scenario, {.pluginPath = QUILLON_PLUGIN_PATH});
  // Some faults show only as the run goes (a change to the vehicle of a player on foot): they
  // too must name their line.
  if (!result.setupError.empty()) expectLineInMessage(result.setupError, text);
  if (!result.pluginError.empty())
    reportBrokenProperty("the plug-in misused the host: " + result.pluginError);
  return 0;
}
