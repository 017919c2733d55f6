// hud/gauge.cpp - the boost gauge: a 100-pixel frame with a fill as wide as the reserve.
#include "host/natives.h"
#include "hud/hud.h"
#include "plugin/state.h"
#include "settings/settings.h"

bool isInExcludedVehicle(Ped ped) { // asked in this order, stopping at the first true
  return IS_PED_IN_ANY_PLANE(ped) || IS_PED_IN_ANY_HELI(ped) || IS_PED_IN_ANY_BOAT(ped) ||
         IS_PED_IN_ANY_TRAIN(ped);
}

namespace {

// Both text commands in drawGaugeLine call this first, so the text that is measured has the same
// font, scale and colour as the text that is drawn; the colour's only varying channel is green.
void setGaugeTextStyle(std::int32_t font, float textScale, std::int32_t green) {
  SET_TEXT_FONT(font);
  SET_TEXT_SCALE(0.0f, textScale);
  SET_TEXT_COLOUR(0, green, 1, 255);
  SET_TEXT_CENTRE(false);
  SET_TEXT_DROPSHADOW(0, 0, 0, 0, 0);
  SET_TEXT_EDGE(0, 0, 0, 0, 0);
}

void drawGaugeLine(std::string caption, float lineWidth, float lineHeight, float lineTop,
                   float lineLeft, float textLeft, bool title, std::int32_t green) {
  // The frame line (title true) uses font 1 at scale 0.5, and the fill line uses font 0 at scale
  // 0.35.
  const float textScale = title ? 0.5f : 0.35f;
  const std::int32_t font = title ? 1 : 0;
  std::int32_t screenWidth = 0, screenHeight = 0;
  GET_SCREEN_RESOLUTION(&screenWidth, &screenHeight);
  if (screenWidth == 0 || screenHeight == 0) return; // no layout on a zero-sized screen
  const float width = static_cast<float>(screenWidth);
  const float height = static_cast<float>(screenHeight);

  // Pixel sizes become fractions of the screen; on a 1920×1080 screen a 100-pixel width gives
  // about 0.052, and a 650-pixel top gives about 0.602.
  const float widthN = lineWidth / width;
  const float heightN = lineHeight / height;
  const float topN = lineTop / height;
  const float leftN = lineLeft / width;
  // textLeft is an offset from lineLeft, not its own screen position.
  const float textLeftN = (textLeft + lineLeft) / width;
  const float topN2 = topN + 0.00278f;
  const float textTopN = topN2 + heightN - 0.005f;

  setGaugeTextStyle(font, textScale, green);
  BEGIN_TEXT_COMMAND_DISPLAY_TEXT("STRING");
  ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME(caption.c_str());
  END_TEXT_COMMAND_DISPLAY_TEXT(textLeftN, textTopN);

  setGaugeTextStyle(font, textScale, green);
  BEGIN_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING("STRING");
  ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME(caption.c_str());
  const std::int32_t lines = END_TEXT_COMMAND_GET_NUMBER_OF_LINES_FOR_STRING(textLeftN, textTopN);

  const float charHeight = GET_RENDERED_CHARACTER_HEIGHT(textScale, 0);
  // The box grows with the number of caption lines, plus twice the line's height and a small
  // margin.
  const float boxHeight = static_cast<float>(lines) * charHeight + heightN * 2.0f + 0.005f;
  // DRAW_RECT is given the centre, so half the width and half the box height are added to the left
  // and top edges.
  DRAW_RECT(leftN + widthN * 0.5f, topN2 + boxHeight * 0.5f, widthN, boxHeight, 0, green, 1, 255);
}

} // namespace

void drawGauge() {
  // The reserve is used directly as a width in pixels, so a level of 50 fills half of the
  // 100-pixel frame.
  const float fillWidth = boostLevel;
  const Ped ped = PLAYER_PED_ID();
  if (IS_ENTITY_DEAD(ped)) return;
  if (!settings.allVehicles && isInExcludedVehicle(ped)) return;
  // The frame is drawn first and the fill second, at the same top and left, so the fill lies over
  // the frame.
  drawGaugeLine("", 100.0f, 4.0f, 650.0f, 250.0f, 1.0f, true, 0);
  drawGaugeLine("", fillWidth, 2.0f, 650.0f, 250.0f, 1.0f, false, 255);
}
