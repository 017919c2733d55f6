// hud/hud.h - the boost gauge, the status text line and the switch-on/off banners.
#pragma once
#include <string>

#include "host/natives.h"

extern std::string statusText;

bool isInExcludedVehicle(Ped ped); // plane, heli, boat or train
void drawGauge();
void setStatusText(const char* text);
void drawStatusText();
void showActivatedBanner();
void showDeactivatedBanner();
