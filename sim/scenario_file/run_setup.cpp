// sim/scenario_file/run_setup.cpp - the checks and the loading that quillon-sim run, play and
// report share.
#include "sim/scenario_file/run_setup.h"

#include <filesystem>

#include "sim/scenario_file/scenario_file.h"

namespace fs = std::filesystem;

bool checkOutput(const std::string& option, const UserPath& path, std::string& error) {
  if (path.empty()) return true;
  const std::string& typed = path.typed();
  std::error_code code;
  if (!fs::is_directory(path.file().parent_path(), code))
    error = option + " " + typed + ": the folder " + utf8Text(utf8Path(typed).parent_path()) +
            " does not exist";
  else if (fs::is_directory(path.file(), code))
    error = option + " " + typed + ": that is a folder, not a file";
  return error.empty();
}

bool checkPlugin(const UserPath& plugin, std::string& error) {
  std::error_code code;
  if (fs::exists(plugin.file(), code)) return true;
  error = "no plug-in at " + plugin.typed() + "; build it, or name it with --plugin PATH";
  return false;
}

Scenario loadRunScenario(const std::string& file) {
  return file.empty() ? parseScenario(demoScenarioText(), "demo.toml") : loadScenarioFile(file);
}
