// settings/settings.h - the settings record, its probe and its reader.
#pragma once
#include <cstdint>
#include <iterator>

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

// Key names for activateKeyScript and their virtual-key codes, as two parallel arrays: F1-F12,
// then NUMPAD0-NUMPAD9.
inline constexpr const char* keyNames[] = {
    "F1",      "F2",      "F3",      "F4",      "F5",      "F6",      "F7",      "F8",
    "F9",      "F10",     "F11",     "F12",     "NUMPAD0", "NUMPAD1", "NUMPAD2", "NUMPAD3",
    "NUMPAD4", "NUMPAD5", "NUMPAD6", "NUMPAD7", "NUMPAD8", "NUMPAD9"};
inline constexpr std::uint32_t keyCodes[] = {0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77,
                                             0x78, 0x79, 0x7A, 0x7B, 0x60, 0x61, 0x62, 0x63,
                                             0x64, 0x65, 0x66, 0x67, 0x68, 0x69};
inline constexpr int keyNameCount = static_cast<int>(std::size(keyNames));
static_assert(std::size(keyCodes) == std::size(keyNames), "one code for each key name");

void readSettingsFile(Settings& into, const char* path); // the seven keys, in file order
void probeSettings();                                    // every pass; ends the pass's frame
