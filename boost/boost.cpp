// boost/boost.cpp - boost steps (+2 % speed, -2.0 reserve) and the slow refill.
#include "boost/boost.h"

#include <limits>

#include "host/keys.h"
#include "host/natives.h"
#include "hud/hud.h"
#include "plugin/keyboard.h"
#include "plugin/state.h"
#include "settings/settings.h"

std::int32_t refillFrameCounter = 0;

namespace {

bool effectsStarted = false; // effect started since the last refill step

void playBoostSound() { PLAY_SOUND_FRONTEND(-1, "FocusOut", "HintCamSounds", false); }

bool isKeyboardTriggerHeld() {
  if (settings.useWKey) return isKeyDown(keyShift) && isKeyDown(keyW);
  return isKeyDown(keyShift);
}

// Reserve, speed and vehicle state all allow a step; the reserve is read as it is now.
bool canBoost(float speed, float speedKmh, Vehicle vehicle) {
  return boostLevel > 1.0f && speed > 1.0f && !IS_ENTITY_IN_AIR(vehicle) &&
         IS_VEHICLE_ON_ALL_WHEELS(vehicle) && settings.maxVel >= speedKmh;
}

void applyBoost() {
  const Ped ped = PLAYER_PED_ID();
  const Vehicle vehicle = GET_VEHICLE_PED_IS_USING(ped);
  const float speed = GET_ENTITY_SPEED(vehicle); // read afresh: a second step compounds
  SET_VEHICLE_FORWARD_SPEED(vehicle, speed * 0.02f + speed);
  if (!settings.infiniteNitro) boostLevel += -2.0f;
  if (!effectsStarted && settings.screenEffect && !IS_PLAYER_DEAD(ped)) {
    ANIMPOSTFX_PLAY("RaceTurbo", 0, false);
    DISABLE_CONTROL_ACTION(0, 77, true);
    effectsStarted = true;
  }
  // The sound plays on every step, started or not. It leaves effectsStarted alone: the mark only
  // holds the screen effect back, and by now that has started this pass or never will.
  if (settings.soundEffect && !IS_PLAYER_DEAD(ped)) playBoostSound();
  drawGauge();
  drawStatusText();
}

void refillBoost() {
  // Saturates instead of overflowing; a full reserve counts forever.
  if (refillFrameCounter < std::numeric_limits<std::int32_t>::max()) ++refillFrameCounter;
  if (!(boostLevel > 99.0f) && !isKeyDown(keyShift) && refillFrameCounter >= 12) {
    boostLevel += 2.0f;
    refillFrameCounter = 0;
  }
  effectsStarted = false;
  drawGauge();
}

} // namespace

void updateBoost() {
  const Ped ped = PLAYER_PED_ID();
  if (!modActive) return;
  if (!DOES_ENTITY_EXIST(ped)) return;
  if (IS_PLAYER_DEAD(ped)) return;
  if (!IS_PED_IN_VEHICLE(ped, GET_PLAYERS_LAST_VEHICLE(), false)) return;
  if (!settings.allVehicles && isInExcludedVehicle(ped)) {
    refillBoost();
    return;
  }
  const Vehicle vehicle = GET_VEHICLE_PED_IS_USING(ped);
  const float speed = GET_ENTITY_SPEED(vehicle);
  const float speedKmh = speed * 3.6f;
  if (isKeyboardTriggerHeld() && canBoost(speed, speedKmh, vehicle)) applyBoost();
  if (IS_CONTROL_PRESSED(0, 191) && canBoost(speed, speedKmh, vehicle)) applyBoost();
  refillBoost();
}
