// hud/hud.h - the boost gauge, the status text line and the switch-on/off banners.
#pragma once
#include <cstdint>
#include <string>

#include "host/natives.h"

extern std::string statusText;
extern std::uint32_t statusTextExpiry; // set time + 2500 ms, wrapping
extern bool statusTextSet;             // nothing is drawn before the first setStatusText

bool isInExcludedVehicle(Ped ped); // plane, heli, boat or train
void drawGauge();
void drawGaugeLine(std::string caption, float lineWidth, float lineHeight, float lineTop,
                   float lineLeft, float textLeft, bool title, std::int32_t green);
void setStatusText(const char* text);
void drawStatusText();
void showActivatedBanner();
void showDeactivatedBanner();
