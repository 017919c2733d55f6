// sim/scenario_file/demo.cpp - the built-in demo drive, compiled in from scenarios/demo.toml.
#include "sim/scenario_file/scenario_file.h"

#include "demoScenario.inc"

std::string_view demoScenarioText() { return {demoScenario, sizeof demoScenario - 1}; }
