// sim/scenario/json.cpp - JSON text for strings, numbers and the settings record.
#include "sim/scenario/json.h"

#include <cmath>

#include "sim/scenario/format.h"

namespace {

std::string nonFinite(double value) {
  if (std::isnan(value)) return "\"nan\"";
  return value < 0 ? "\"-inf\"" : "\"inf\"";
}

} // namespace

std::string jsonString(const std::string& text) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + '"';
}

std::string jsonNumber(double value) {
  return std::isfinite(value) ? shortestText(value) : nonFinite(value);
}

std::string jsonFloat(float value) {
  return std::isfinite(value) ? floatText(value) : nonFinite(value);
}

std::string jsonBool(bool value) { return value ? "true" : "false"; }

std::string settingsJson(const Settings& s) {
  return "{\"activationKey\":" + std::to_string(s.activationKey) +
         ",\"infiniteNitro\":" + jsonBool(s.infiniteNitro) + ",\"maxVel\":" + jsonFloat(s.maxVel) +
         ",\"screenEffect\":" + jsonBool(s.screenEffect) +
         ",\"soundEffect\":" + jsonBool(s.soundEffect) + ",\"useWKey\":" + jsonBool(s.useWKey) +
         ",\"allVehicles\":" + jsonBool(s.allVehicles) + "}";
}
