// settings/read.cpp - reads the seven keys of [CONFIGURATION] into a settings record.
#include <cstring>

#include "platform/c_runtime.h"
#include "platform/windows_calls.h"
#include "settings/settings.h"

const char* const keyNames[22] = {"F1",      "F2",      "F3",      "F4",      "F5",      "F6",
                                  "F7",      "F8",      "F9",      "F10",     "F11",     "F12",
                                  "NUMPAD0", "NUMPAD1", "NUMPAD2", "NUMPAD3", "NUMPAD4", "NUMPAD5",
                                  "NUMPAD6", "NUMPAD7", "NUMPAD8", "NUMPAD9"};
const std::uint32_t keyCodes[22] = {0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77,
                                    0x78, 0x79, 0x7A, 0x7B, 0x60, 0x61, 0x62, 0x63,
                                    0x64, 0x65, 0x66, 0x67, 0x68, 0x69};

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
  for (int row = 0; row < 22; ++row) // whole table scanned; no match keeps the key
    if (std::strcmp(key.text, keyNames[row]) == 0) into.activationKey = keyCodes[row];
  into.infiniteNitro = isOn(readValue("infiniteNitro", path));
  into.maxVel = static_cast<float>(crtAtof(readValue("maxVel", path).text));
  into.screenEffect = isOn(readValue("screenEffect", path));
  into.soundEffect = isOn(readValue("soundEffect", path));
  into.useWKey = isOn(readValue("useWKey", path));
  into.allVehicles = isOn(readValue("allVehicles", path));
}
