// sim/sweep/generator.h - scenarios for comparing the two builds: seeded random drives that are
// valid by construction, and one short drive around a given quillon.ini.
// Errors: nothing here fails.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A random drive: vehicles of every kind, keys, pad, getting in and out, dying, the file coming
// and going with random settings. Every event makes sense where it stands (a key goes up only
// while held, a car is entered only by a living player on foot...). The same seed, the same text.
struct RandomDriveOptions {
  std::optional<double> duration; // seconds; drawn with the rest when unset
};
std::string randomScenario(std::uint64_t seed, const RandomDriveOptions& options = {});

// A drive that reads the given settings and then uses them: switch on with each key it may name,
// boost with Shift and W and the pad at rising speeds, and again after the file is gone.
std::string iniScenario(std::string_view name, std::string_view iniText);
// The same with a file beside the scenario as quillon.ini, its bytes unchanged.
std::string iniFileScenario(std::string_view name, std::string_view iniPath);

// maxVel values on which C runtimes differ: hexadecimal, infinity and nan words, overflow,
// exponent letters, commas, blanks, long digit strings, denormals.
const std::vector<std::string>& oddMaxVelValues();
