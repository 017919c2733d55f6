// plugin/texts.h - the texts the plug-in shows, written once for it and for the tests and tools
// that look for them.
#pragma once

// The switch-on banner, by useWKey; %s is the version (quillon_version.h).
inline constexpr const char* activatedBannerWithWFormat =
    "QUILLON ACTIVATED\n~g~[v %s]\n~w~HOLD SHIFT+W OR ~g~A ~w~TO USE\nDeveloped by ~r~Ulx";
inline constexpr const char* activatedBannerShiftFormat =
    "QUILLON ACTIVATED\n~g~[v %s]\n~w~HOLD SHIFT OR ~g~A ~w~TO USE\nDeveloped by ~r~Ulx";
inline constexpr const char* deactivatedBanner = "QUILLON ~r~DEACTIVATED\n~w~THANKS";
// The status text of every frame while the settings file is missing; %s is the file's name.
inline constexpr const char* missingFileFormat =
    "-= File %s not found. Using F5 as default key. =-";
