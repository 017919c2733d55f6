// sim/scenario/json.h - JSON values as text, for the trace, the events and `quillon-sim ini`.
// Errors: nothing here fails.
#pragma once
#include <string>

struct Settings; // settings/settings.h

std::string jsonString(const std::string& text); // quoted, escaped
// A number; JSON has no infinity or NaN, so those are strings: "inf", "-inf", "nan".
std::string jsonNumber(double value);
std::string jsonFloat(float value); // the shortest text that reads back as the same float
std::string jsonBool(bool value);
// {"activationKey":116,"infiniteNitro":false,"maxVel":300,...}: the seven settings.
std::string settingsJson(const Settings& settings);
