// plugin/state.h - the reserve and the on/off switch, shared by the whole plug-in.
#pragma once

extern float boostLevel; // reserve, also the gauge's fill width in pixels
extern bool modActive;   // switched on; written only by the banners
