// sim/scenario_file/run_setup.h - what quillon-sim run, play and report check and load before they
// start: the output files, the plug-in, and the scenario (the built-in demo drive when none is
// named).
// Errors: a check that fails returns false and sets its `error` to a message ready to print;
// loading throws ScenarioError ("file:line: message").
#pragma once
#include <string>

#include "sim/core/user_path.h"
#include "sim/scenario/scenario.h"

// An output file goes into a folder that exists: a mistyped folder is refused, not made. False
// with a message naming the option.
bool checkOutput(const std::string& option, const UserPath& path, std::string& error);

// The plug-in to load is there. False with a message saying how to give one.
bool checkPlugin(const UserPath& plugin, std::string& error);

// The scenario file's scenario, or the built-in demo drive's (named demo.toml) when `file` is
// empty. Throws ScenarioError, "file:line: message".
Scenario loadRunScenario(const std::string& file);
