// settings/settings.h - the settings record, its probe and its reader.
#pragma once
#include <cstdint>

struct Settings {
  std::uint32_t activationKey = 0x74; // F5 until the file names another key
  bool infiniteNitro = false;
  float maxVel = 300.0f; // km/h
  bool screenEffect = true;
  bool soundEffect = true;
  bool useWKey = true;
  bool allVehicles = false;
};

extern Settings settings;
extern bool settingsFileFound; // result of the latest probe
extern bool settingsLoaded;    // the file has been read; it is never read again

// Key names for activateKeyScript, as two parallel arrays: F1-F12, then NUMPAD0-NUMPAD9.
extern const char* const keyNames[22];
extern const std::uint32_t keyCodes[22];

void readSettingsFile(Settings& into, const char* path); // the seven keys, in file order
void probeSettings();                                    // every pass; ends the pass's frame
