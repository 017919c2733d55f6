// sim/play/recording.h - a live drive written as a scenario file: the world it started from,
// every event at the frame it acted in, and optionally the end state as an expectation.
// Errors: nothing here fails.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/scenario/scenario.h"

// What the last frame showed, pinned so the recording is a regression test at once.
struct EndState {
  bool modActive = false;
  float reserve = 0.0f;
  std::optional<float> speed; // m/s; none on foot
};

// TOML with the keys of hand-written files, written by the scenario file writer: each time as the
// shortest text naming its frame, the end state to a thousandth. `start` gives the world
// (vehicles, player, quillon.ini, clock, screen); `events` hold their frame's start time in `at`,
// in the order they acted; the drive lasted `frames` frames. Events at or past that frame are left
// out: no frame saw them. An iniFile is named by its path from `folder`, the recording's (as it
// is when empty). `notes` go into the heading's comment, a line each (the plug-in reloaded).
std::string recordingText(const Scenario& start, const std::vector<ScenarioEvent>& events,
                          std::uint64_t frames, const std::optional<EndState>& end,
                          const std::string& folder = {},
                          const std::vector<std::string>& notes = {});

// The shortest of "1.5", "1.517", ... that names the same frame of `scenario` as `seconds`.
std::string frameTimeText(const Scenario& scenario, double seconds);
