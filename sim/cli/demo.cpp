// sim/cli/demo.cpp - the built-in demo drive, compiled in from scenarios/demo.toml.
#include "sim/cli/scenario_file.h"

#include "demoScenario.inc"

std::string_view demoScenarioText() { return {demoScenario, sizeof demoScenario - 1}; }
