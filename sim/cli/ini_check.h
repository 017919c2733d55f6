// sim/cli/ini_check.h - `quillon-sim ini`: a quillon.ini read exactly as the plug-in reads it,
// with warnings for what players commonly get wrong.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "settings/settings.h"

struct IniWarning {
  int line = 0; // 0 when it is about the whole file
  std::string message;
};

struct IniCheck {
  Settings settings;                // what the plug-in ends up with
  std::vector<IniWarning> warnings; // in line order
};

// False (with why) when the file cannot be read.
bool checkIniFile(const std::string& path, IniCheck& check, std::string& error);

// The command: settings on out (plain or one JSON object), warnings on err. 0, or 2 when the
// file cannot be read.
int runIniCommand(const std::string& path, bool json, std::ostream& out, std::ostream& err);
