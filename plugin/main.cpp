// plugin/main.cpp - the script's endless loop: probe, boost, then toggle or missing-file message.
#include <cstdio>

#include "boost/boost.h"
#include "host/host.h"
#include "host/keys.h"
#include "host/natives.h"
#include "hud/hud.h"
#include "platform/windows_calls.h"
#include "plugin/keyboard.h"
#include "plugin/plugin.h"
#include "plugin/state.h"
#include "plugin/texts.h"
#include "settings/settings.h"

namespace {

void refillOnVehicleChange() {
  const Ped ped = PLAYER_PED_ID();
  const Vehicle usingVehicle = GET_VEHICLE_PED_IS_USING(ped);
  const Vehicle lastVehicle = GET_PLAYERS_LAST_VEHICLE();
  if (modActive && DOES_ENTITY_EXIST(lastVehicle) && usingVehicle != lastVehicle)
    boostLevel = 100.0f;
}

bool isPadComboPressed() { return IS_CONTROL_PRESSED(0, 190) && IS_CONTROL_PRESSED(0, 191); }

// The first test that acts ends the pass. The key is always one the table holds: F5 or a key
// the settings file names.
void handleToggle() {
  const std::uint32_t key = settings.activationKey;
  if (isKeyJustUp(key) && !modActive) return showActivatedBanner();
  if (isPadComboPressed() && !modActive) return showActivatedBanner();
  if (isKeyDown(key) && modActive) return showDeactivatedBanner();
  if (isPadComboPressed() && modActive) return showDeactivatedBanner();
}

void showMissingFileMessage() {
  settings.activationKey = keyF5;
  const std::uint32_t start = GetTickCount();
  while (GetTickCount() - start < 1000) { // elapsed, so the second holds across the wrap
    char message[256];
    std::snprintf(message, sizeof message, missingFileFormat, "quillon.ini");
    setStatusText(message);
    drawStatusText();
    scriptWait(0);
  }
}

// One pass of the script's loop.
void runMainPass() {
  probeSettings();
  updateBoost();
  if (settingsFileFound) {
    refillOnVehicleChange();
    handleToggle();
  } else {
    showMissingFileMessage();
  }
}

} // namespace

void scriptMain() {
  for (;;)
    runMainPass();
}
