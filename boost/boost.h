// boost/boost.h - deciding each pass whether to boost, the boost step and the refill.
#pragma once
#include <cstdint>

extern bool effectsStarted;             // effect or sound started since the last refill step
extern std::int32_t refillFrameCounter; // refill steps since the last refill

void updateBoost();
void applyBoost();
void refillBoost();
void playBoostSound();
