// The kinds of event as declared (sim/scenario/event_list.h) are the ones the scenario format's
// page documents: the same keys, in the same order (the order they act in), with the same types.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/scenario/event_kinds.h"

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
