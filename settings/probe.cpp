// settings/probe.cpp - checks for quillon.ini every pass and reads it the first time.
#include "host/host.h"
#include "platform/c_runtime.h"
#include "settings/settings.h"

Settings settings;
bool settingsFileFound = false;
bool settingsLoaded = false;

void probeSettings() {
  if (std::FILE* file = crtFopen("quillon.ini", "r")) {
    settingsFileFound = true;
    if (!settingsLoaded) {
      readSettingsFile(settings, ".\\quillon.ini");
      settingsLoaded = true;
    }
    crtFclose(file);
  } else {
    settingsFileFound = false;
  }
  scriptWait(0); // the pass's frame boundary
}
