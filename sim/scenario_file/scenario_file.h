// sim/scenario_file/scenario_file.h - reads a scenario from TOML; every fault is reported as
// file:line. Its writer is scenario_toml.h.
// Errors: reading a scenario throws ScenarioError ("file:line: message"); a run never throws:
// it stops, and RunResult says why (setupError, pluginError, failures).
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "sim/scenario/scenario.h"

// "file:line: message", ready to print.
struct ScenarioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Scenario loadScenarioFile(const std::string& path);
Scenario parseScenario(std::string_view text, const std::string& source);

// ": the run lasts 12 s, its last frame starts at 11.983 s": the rule a time in the run is held
// to, for messages about times past it.
std::string lastFrameRule(const Scenario& scenario);

// The built-in demo drive's TOML text.
std::string_view demoScenarioText();
