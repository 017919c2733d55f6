// The kinds of event as declared (sim/scenario/event_list.h) are the ones the scenario format's
// page documents: the same keys, in the same order (the order they act in), with the same types;
// and each kind changes what the plug-in sees.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/core/temp_dir.h"
#include "sim/scenario/event_kinds.h"
#include "sim/scenario_file/scenario_file.h"
#include "tests/sim/seen_run.h"

namespace {

// The rows of the first table after a heading, as "key | type".
std::vector<std::string> tableAfter(const std::string& path, const std::string& heading) {
  std::ifstream file(path);
  std::vector<std::string> rows;
  bool in = false;
  for (std::string line; std::getline(file, line);) {
    if (line == heading) {
      in = true;
      continue;
    }
    if (!in) continue;
    if (line.starts_with("## ")) break;
    if (!line.starts_with("| `")) {
      if (!rows.empty()) break;
      continue;
    }
    std::vector<std::string> cells;
    std::istringstream cellsOf(line.substr(1));
    for (std::string cell; std::getline(cellsOf, cell, '|');)
      cells.push_back(cell.substr(1, cell.size() - 2));
    if (cells.size() >= 2) rows.push_back(cells[0] + " | " + cells[1]);
  }
  return rows;
}

} // namespace

TEST(EventKinds, TheDocsTableListsEachKindAsDeclared) {
  std::vector<std::string> declared = {"`at` | number"};
  for (const EventKindInfo& kind : eventKinds)
    declared.push_back("`" + std::string(kind.key) + "` | " + kind.docsType);
  const std::vector<std::string> documented =
      tableAfter(QUILLON_SOURCE_DIR "/docs/scenarios.md", "## `[[event]]`");
  EXPECT_EQ(documented, declared)
      << "docs/scenarios.md's [[event]] table and sim/scenario/event_list.h differ";
}

TEST(EventKinds, TheVehicleKeySaysWhichKeysItIsFor) {
  EXPECT_EQ(vehicleChangeKeys(), "speed, cruiseSpeed, inAir or onAllWheels");
}

namespace {

// A car and a heli, the plug-in switched on in the car with the throttle held; each kind's row
// adds what it needs at the start and the events around the one under test.
const char* const driveHead = R"(duration = 2.5

[[vehicle]]
name = "car"
speed = 10.0
cruiseSpeed = 10.0

[[vehicle]]
name = "heli"
kind = "heli"
speed = 20.0

[[event]]
at = 0.1
keyTap = "F5"
)";

struct KindRow {
  const char* key;
  bool file;          // quillon.ini is there from the start
  const char* before; // an event at 1.3, in both runs
  const char* event;  // the event at 1.5 with the kind under test, once the banner is gone
  const char* bare;   // the same event without it, or empty: no event
};

const KindRow kindRows[] = {
    {"ini", false, "", "ini = \"[CONFIGURATION]\"", ""},
    {"iniFile", false, "", "iniFile = \"given.ini\"", ""},
    {"removeIni", true, "", "removeIni = true", ""},
    {"keyDown", true, "", "keyDown = [\"SHIFT\", \"W\"]", ""},
    {"keyUp", true, "keyDown = [\"SHIFT\", \"W\"]", "keyUp = [\"SHIFT\", \"W\"]", ""},
    {"keyTap", true, "", "keyTap = \"F5\"", ""},
    {"controlDown", true, "", "controlDown = 191", ""},
    {"controlUp", true, "controlDown = 191", "controlUp = 191", ""},
    {"leave", true, "", "leave = true", ""},
    {"enter", true, "leave = true", "enter = \"heli\"", ""},
    {"switchTo", true, "", "switchTo = \"heli\"", ""},
    {"die", true, "", "die = true", ""},
    {"respawn", true, "die = true", "respawn = true", ""},
    {"vehicle", true, "", "vehicle = \"heli\"\nspeed = 1.0", "speed = 1.0"},
    {"speed", true, "", "speed = 30.0", ""},
    {"cruiseSpeed", true, "", "cruiseSpeed = 40.0", ""},
    {"inAir", true, "keyDown = [\"SHIFT\", \"W\"]", "inAir = true", ""},
    {"onAllWheels", true, "keyDown = [\"SHIFT\", \"W\"]", "onAllWheels = false", ""},
    {"throttle", true, "", "throttle = false", ""},
    {"brake", true, "", "brake = true", ""},
    {"resolution", true, "", "resolution = [800, 600]", ""},
};

// What the plug-in saw and did, frame by frame: its calls with their answers, and the CSV.
std::string seenText(const std::string& text, const TempDir& dir) {
  const SeenRun seen = runSeen(parseScenario(text, dir.file("kind.toml").string()));
  EXPECT_EQ(seen.result.setupError + seen.result.pluginError, "") << text;
  return seen.trace + seen.csv;
}

std::string driveText(const KindRow& row, const char* event) {
  std::string text = std::string(row.file ? "ini = \"[CONFIGURATION]\"\n" : "") + driveHead;
  text += "\n[player]\nvehicle = \"car\"\nthrottle = true\n";
  if (*row.before) text += std::string("\n[[event]]\nat = 1.3\n") + row.before + "\n";
  if (*event) text += std::string("\n[[event]]\nat = 1.5\n") + event + "\n";
  return text;
}

} // namespace

// An event of each kind, against the same drive without it: the plug-in's calls, their answers
// or its state differ. A kind whose rules do not act on the world fails here, and so does a kind
// with no row.
TEST(EventKinds, EachKindChangesWhatThePlugInSees) {
  TempDir dir(TempDir::StayOutside, "quillon-event-kinds");
  ASSERT_TRUE(dir.write("given.ini", "[CONFIGURATION]\n"));
  std::set<std::string> rows;
  for (const KindRow& row : kindRows) {
    rows.insert(row.key);
    EXPECT_TRUE(seenText(driveText(row, row.event), dir) != seenText(driveText(row, row.bare), dir))
        << "an event with " << row.key << " changes nothing the plug-in sees:\n"
        << driveText(row, row.event);
  }
  for (const EventKindInfo& kind : eventKinds)
    EXPECT_TRUE(rows.count(kind.key)) << "no row in kindRows for " << kind.key;
}
