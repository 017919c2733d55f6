// sim/scenario/json.cpp - JSON text for strings, numbers and the settings record.
#include "sim/scenario/json.h"

#include <cmath>

#include "settings/settings.h"
#include "sim/scenario/format.h"

namespace {

// Reached only for values that are not finite. NaN gives "nan", and the sign tells "-inf" from
// "inf".
std::string nonFinite(double value) {
  if (std::isnan(value)) return "\"nan\"";
  return value < 0 ? "\"-inf\"" : "\"inf\"";
}

// A setting's value by its field's type.
std::string jsonSetting(std::uint32_t key) { return std::to_string(key); }
// The settings macro calls jsonSetting(s.field), and the overload is picked by the field's type.
std::string jsonSetting(float number) { return jsonFloat(number); }
std::string jsonSetting(bool on) { return jsonBool(on); }

} // namespace

std::string jsonString(const std::string& text) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  // Reading unsigned char keeps bytes of 0x80 and above out of the control branch, so UTF-8 bytes
  // are copied as they are.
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
  // Finite values use the shortest round-trip text, so 300.0 is written as "300".
  return std::isfinite(value) ? shortestText(value) : nonFinite(value);
}

std::string jsonFloat(float value) {
  return std::isfinite(value) ? floatText(value) : nonFinite(value);
}

std::string jsonBool(bool value) { return value ? "true" : "false"; }

// Named by the record's fields, which are the keys but for activationKey.
std::string settingsJson(const Settings& s) {
  std::string json;
#define QUILLON_JSON_SETTING(key, field, Type, initial)                                            \
  json += (json.empty() ? "{\"" : ",\"") + std::string(#field) + "\":" + jsonSetting(s.field);
  QUILLON_SETTINGS(QUILLON_JSON_SETTING)
#undef QUILLON_JSON_SETTING
  return json + "}";
}
