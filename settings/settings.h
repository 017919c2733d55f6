// settings/settings.h - the settings record, its probe and its reader.
#pragma once
#include <cstdint>
#include <iterator>

#include "host/keys.h"
#include "settings/setting_list.h"

// The activation key stays F5 until the file names another; maxVel is in km/h.
struct Settings {
#define QUILLON_SETTING_FIELD(key, field, Type, initial) Type field = initial;
  QUILLON_SETTINGS(QUILLON_SETTING_FIELD)
#undef QUILLON_SETTING_FIELD
};

extern Settings settings;
extern bool settingsFileFound; // result of the latest probe
extern bool settingsLoaded;    // the file has been read; it is never read again

// Key names for activateKeyScript and their virtual-key codes, as two parallel arrays made from
// the one list (host/keys.h): F1-F12, then NUMPAD0-NUMPAD9.
inline constexpr const char* keyNames[] = {
#define QUILLON_KEY_NAME(name, code) #name,
    QUILLON_ACTIVATION_KEYS(QUILLON_KEY_NAME)
#undef QUILLON_KEY_NAME
};
inline constexpr std::uint32_t keyCodes[] = {
#define QUILLON_KEY_CODE(name, code) code,
    QUILLON_ACTIVATION_KEYS(QUILLON_KEY_CODE)
#undef QUILLON_KEY_CODE
};
inline constexpr int keyNameCount = static_cast<int>(std::size(keyNames));

void readSettingsFile(Settings& into, const char* path); // the seven keys, in file order
void probeSettings();                                    // every pass; ends the pass's frame
