// sim/scenario/scenario.cpp - frame arithmetic of a scenario and the key names it understands.
#include "sim/scenario/scenario.h"

#include <cmath>

#include "host/keys.h"
#include "settings/settings.h"
#include "sim/scenario/format.h"

namespace {
constexpr double timeSlack = 1e-9; // frames per ms are not exact; a time on a frame boundary counts
} // namespace

std::uint64_t Scenario::frameCount() const { return frameAt(duration); }

std::uint64_t Scenario::frameAt(double seconds) const {
  const double frames = std::ceil(seconds * 1000.0 / frameMs - timeSlack);
  return frames <= 0 ? 0 : static_cast<std::uint64_t>(frames);
}

std::uint64_t Scenario::lastFrameBy(double seconds) const {
  const double frames = std::floor(seconds * 1000.0 / frameMs + timeSlack);
  return frames <= 0 ? 0 : static_cast<std::uint64_t>(frames);
}

bool keyCodeFromName(const std::string& name, std::uint32_t& code) {
  for (int row = 0; row < keyNameCount; ++row) // the plug-in's own names for the activation key
    if (name == keyNames[row]) {
      code = keyCodes[row];
      return true;
    }
  if (name == "SHIFT") {
    code = keyShift;
    return true;
  }
  if (name.size() == 1 &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) {
    code = static_cast<std::uint32_t>(name[0]); // letters and digits are their own codes
    return true;
  }
  return false;
}

std::string keyName(std::uint32_t code) {
  for (int row = 0; row < keyNameCount; ++row)
    if (code == keyCodes[row]) return keyNames[row];
  if (code == keyShift) return "SHIFT";
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9'))
    return std::string(1, static_cast<char>(code));
  return hexText(code);
}
