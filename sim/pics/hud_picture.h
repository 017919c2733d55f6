// sim/pics/hud_picture.h - the HUD as the game would show it, drawn for snapshots and film strips.
// Errors: nothing here fails.
#pragma once
#include <cairo.h>

#include <string>

#include "sim/pics/pics.h"

// The HUD in its own pixels, from (0, 0) to (hud.width, hud.height) of the current transform.
void drawHud(cairo_t* cr, const HudFrame& hud);

// "4.400 s, frame 264": when a HUD picture was taken.
std::string hudCaption(const HudFrame& hud);
