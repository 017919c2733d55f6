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

// A setting's value by its field's type.
void readInto(std::uint32_t& key, const Value& value) {
  for (int row = 0; row < keyNameCount; ++row) // whole table scanned; no match keeps the key
    if (std::strcmp(value.text, keyNames[row]) == 0) key = keyCodes[row];
}
void readInto(float& number, const Value& value) {
  number = static_cast<float>(crtAtof(value.text));
}
void readInto(bool& on, const Value& value) {
  on = std::strcmp(value.text, "1") == 0; // only "1" is true
}

} // namespace

void readSettingsFile(Settings& into, const char* path) {
#define QUILLON_READ_SETTING(key, field, Type, initial) readInto(into.field, readValue(#key, path));
  QUILLON_SETTINGS(QUILLON_READ_SETTING)
#undef QUILLON_READ_SETTING
}
