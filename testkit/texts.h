// testkit/texts.h - the plug-in's texts as the player sees them, for checks of what it showed.
// Errors: nothing here fails.
#pragma once
#include <cstdio>
#include <string>

#include "plugin/texts.h"
#include "quillon_version.h"

inline std::string formattedText(const char* format, const char* argument) {
  char text[256];
  std::snprintf(text, sizeof text, format, argument);
  return text;
}

inline const std::string activatedBannerWithW =
    formattedText(activatedBannerWithWFormat, QUILLON_VERSION_SHORT);
inline const std::string activatedBannerShift =
    formattedText(activatedBannerShiftFormat, QUILLON_VERSION_SHORT);
inline const std::string missingFileMessage = formattedText(missingFileFormat, "quillon.ini");
