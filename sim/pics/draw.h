// sim/pics/draw.h - drawing the pictures share: the HUD on its backdrop and caption strips.
#pragma once
#include <cairo.h>

#include <string>

#include "sim/pics/pics.h"

constexpr int captionHeight = 24; // pixels of a caption strip

// The HUD in its own pixels, from (0, 0) to (hud.width, hud.height) of the current transform.
void drawHud(cairo_t* cr, const HudFrame& hud);

// "4.400 s, frame 264": when a HUD picture was taken.
std::string hudCaption(const HudFrame& hud);

// A dark strip with one line of light text at its left.
void drawCaption(cairo_t* cr, double x, double y, double width, const std::string& text);

// Writes an image surface as PNG and lets go of it; false with why on failure.
bool writePngAndDestroy(cairo_surface_t* surface, const std::string& path, std::string& error);
