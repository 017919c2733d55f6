// sim/scenario_file/scenario_toml.h - a Scenario written as scenario file text: the one writer of
// scenario files (play's recordings, the sweep's drives), with the keys of hand-written files.
// Errors: nothing here fails.
#pragma once
#include <string>

#include "sim/scenario/scenario.h"

// What a written file says beside the scenario itself.
struct TomlOptions {
  std::string comment{}; // put first, each of its lines as a # comment; none when empty
  bool name = true;      // false: no name key, so the reader names the scenario after its file
};

// TOML that parseScenario reads back as the same scenario, all but where it came from: `source`
// and the `line` of each event and expectation, which are the file's own. Numbers are written
// exactly (a float as the shortest text that reads back as it); keys by name, or as 0x2A where
// they have none; a list of one as its item; an expectation at the last frame as at = "end".
// frameMs, startTick, a vehicle's inAir and onAllWheels and the [player] table are written only
// where they differ from Scenario's defaults, which are the reader's. An iniFile path is written
// as given: the reader takes a relative one from the file's folder.
//
// Texts are written as TOML basic strings, one with line breaks as a """ block as a hand-written
// ini text is; characters outside printable ASCII as escapes. A byte that is not part of UTF-8
// is written as the Latin-1 character of that number (TOML holds only UTF-8), so such a text
// reads back changed; every text the reader gives is UTF-8.
//
// The writer checks nothing: a scenario the reader would refuse (two vehicles of one name, an
// event after the end, an event that does nothing...) is written as it is, and refused on
// reading.
std::string scenarioToml(const Scenario& scenario, const TomlOptions& options = {});
