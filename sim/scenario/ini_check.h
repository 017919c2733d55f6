// sim/scenario/ini_check.h - a quillon.ini read by the plug-in itself, with warnings that explain
// what the game will make of it: `quillon-sim ini`, and the warnings a run's timeline gives.
// Errors: a call that can fail returns false and sets its `error` to a message ready to print;
// a command returns its exit code (0, 1 a failed expectation, 2 bad input or a file not written).
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "sim/core/user_path.h"

struct IniWarning {
  std::size_t line = 0; // 0 when it is about the whole file
  std::string message;
};

struct IniCheck {
  Settings settings;                // what the plug-in ended up with
  std::vector<IniWarning> warnings; // in line order; the same kind of warning a few times only
  std::vector<std::string> unsaid;  // "1999990 more unknown keys", one per kind cut short
};

// Runs the plug-in for one frame with a copy of the file as its quillon.ini and reads its settings
// record, then explains it from the profile reader's own view of the file. False (with why) when
// the file cannot be read or the plug-in cannot run.
bool checkIniFile(const UserPath& file, const std::string& pluginPath, IniCheck& check,
                  std::string& error);

// The warnings alone for a file the plug-in read into check.settings; false when it cannot be read.
bool explainIni(const std::string& file, IniCheck& check);
// The same as lines of text ("line 3: maxVel = ..."), for the timeline of a run that read the file;
// none when there is nothing to say or the file cannot be read.
std::vector<std::string> iniWarningTexts(const std::string& file, const Settings& settings);

// The command: settings on out (plain or one JSON object), warnings on err. 0, or 2 when the
// file cannot be read or the plug-in cannot run.
int runIniCommand(const UserPath& file, const std::string& pluginPath, bool json,
                  std::ostream& out, std::ostream& err);
