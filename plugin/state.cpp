// plugin/state.cpp - the reserve and the on/off switch.
#include "plugin/state.h"

float boostLevel = 100.0f;
bool modActive = false;
