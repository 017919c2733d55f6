// hud/status.cpp - the centred status line and the one-second switch-on/off feed banners.
#include <cstdio>

#include "host/host.h"
#include "host/natives.h"
#include "hud/hud.h"
#include "platform/windows_calls.h"
#include "plugin/state.h"
#include "plugin/texts.h"
#include "quillon_version.h"
#include "settings/settings.h"

std::string statusText;

namespace {
std::uint32_t statusTextExpiry = 0; // set time + 2500 ms, wrapping
bool statusTextSet = false;         // nothing is drawn before the first setStatusText
} // namespace

void setStatusText(const char* text) {
  statusText = text;
  statusTextExpiry = GetTickCount() + 2500;
  statusTextSet = true;
}

void drawStatusText() {
  // Elapsed time since it was set, so a text set just before the 2^32 ms wrap still shows.
  if (!statusTextSet || GetTickCount() - (statusTextExpiry - 2500) >= 2500) return;
  END_TEXT_COMMAND_DISPLAY_TEXT(0.5f, 0.5f); // opens every draw, before any text command
  SET_TEXT_FONT(4);
  SET_TEXT_SCALE(0.55f, 0.55f);
  SET_TEXT_COLOUR(255, 255, 255, 255);
  SET_TEXT_WRAP(0.0f, 1.0f);
  SET_TEXT_CENTRE(true);
  SET_TEXT_DROPSHADOW(0, 0, 0, 0, 0);
  SET_TEXT_EDGE(1, 0, 0, 0, 205);
  BEGIN_TEXT_COMMAND_DISPLAY_TEXT("STRING");
  ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME(statusText.c_str());
  END_TEXT_COMMAND_DISPLAY_TEXT(0.5f, 0.5f);
}

namespace {

void postFeedTicker(const char* text) {
  BEGIN_TEXT_COMMAND_THEFEED_POST("STRING");
  ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME(text);
  END_TEXT_COMMAND_THEFEED_POST_TICKER(false, false);
}

// Holds the script for one second, posting the banner every frame.
template <class FormatText> void runBannerLoop(FormatText formatText) {
  const std::uint32_t start = GetTickCount();
  while (GetTickCount() - start < 1000) { // elapsed, so a banner lasts its second across the wrap
    char text[256];
    formatText(text);
    postFeedTicker(text);
    scriptWait(0);
  }
}

} // namespace

void showActivatedBanner() {
  modActive = true;
  runBannerLoop([](char(&text)[256]) {
    const char* format = settings.useWKey ? activatedBannerWithWFormat : activatedBannerShiftFormat;
    std::snprintf(text, sizeof text, format, QUILLON_VERSION_SHORT);
  });
}

void showDeactivatedBanner() {
  modActive = false;
  runBannerLoop(
      [](char(&text)[256]) { std::snprintf(text, sizeof text, "%s", deactivatedBanner); });
}
