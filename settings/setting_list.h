// settings/setting_list.h - the seven settings of quillon.ini, each named once.
#pragma once
#include <cstdint>

#include "host/keys.h"

// X(key in the file, field of Settings, type, value before the file is read), in the order the
// reader asks for them. A field's type says how its value is read and shown: a key name, a
// number of km/h, or a switch that only "1" turns on.
// clang-format off
#define QUILLON_SETTINGS(X)                                                                        \
  X(activateKeyScript, activationKey, std::uint32_t, keyF5)                                        \
  X(infiniteNitro, infiniteNitro, bool, false)                                                     \
  X(maxVel, maxVel, float, 300.0f)                                                                 \
  X(screenEffect, screenEffect, bool, true)                                                        \
  X(soundEffect, soundEffect, bool, true)                                                          \
  X(useWKey, useWKey, bool, true)                                                                  \
  X(allVehicles, allVehicles, bool, false)
// clang-format on

// Each key's spelling, for the tools' words about one setting: settingKey::maxVel is "maxVel".
namespace settingKey {
#define QUILLON_SETTING_KEY(key, field, Type, initial) inline constexpr char key[] = #key;
QUILLON_SETTINGS(QUILLON_SETTING_KEY)
#undef QUILLON_SETTING_KEY
} // namespace settingKey
