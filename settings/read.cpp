// settings/read.cpp - reads the seven keys of [CONFIGURATION] into a settings record.
#include <cstring>

#include "platform/c_runtime.h"
#include "platform/windows_calls.h"
#include "settings/settings.h"

namespace {

struct Value {
  char text[32];
};

Value readValue(const char* key, const char* path) {
  Value value;
  GetPrivateProfileStringA("CONFIGURATION", key, "", value.text, sizeof value.text, path);
  return value;
}

bool isOn(const Value& value) { return std::strcmp(value.text, "1") == 0; } // only "1" is true

} // namespace

void readSettingsFile(Settings& into, const char* path) {
  const Value key = readValue("activateKeyScript", path);
  for (int row = 0; row < keyNameCount; ++row) // whole table scanned; no match keeps the key
    if (std::strcmp(key.text, keyNames[row]) == 0) into.activationKey = keyCodes[row];
  into.infiniteNitro = isOn(readValue("infiniteNitro", path));
  into.maxVel = static_cast<float>(crtAtof(readValue("maxVel", path).text));
  into.screenEffect = isOn(readValue("screenEffect", path));
  into.soundEffect = isOn(readValue("soundEffect", path));
  into.useWKey = isOn(readValue("useWKey", path));
  into.allVehicles = isOn(readValue("allVehicles", path));
}
