// sim/scenario/events.h - a scenario's events acted out on the world, the keyboard and the run's
// quillon.ini, with the auto-repeat a held key gets; what each kind of event does is its rule in
// event_kinds.cpp.
// Errors: an event that cannot act returns false with `error` set; the run makes it its
// setupError and stops.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/core/driven_host.h"
#include "sim/core/temp_dir.h"
#include "sim/scenario/scenario.h"

class EventPlayer {
public:
  EventPlayer(const Scenario& scenario, DrivenHost& host, TempDir& directory)
      : scenario_(scenario), host_(host), world_(host.world()), directory_(directory) {}

  // Every action of an event, in the order of the kinds (event_list.h), nowMs into the run. said
  // gets what it did as one timeline line; false with error set when it cannot act.
  bool apply(const ScenarioEvent& event, double nowMs, std::string& said, std::string& error);
  // Tap releases and auto-repeats that are due before the frame that starts at nowMs.
  void deliverKeysDue(double nowMs);
  bool isHeld(std::uint32_t code) const; // down, and not let go since
  std::vector<std::uint32_t> takeReleased() { return std::exchange(released_, {}); } // since last

  // What the kinds' rules act on.
  World& world() { return world_; }
  TempDir& directory() { return directory_; }
  void sendKey(std::uint32_t code, bool down, double nowMs);
  void tapKey(std::uint32_t code, double nowMs); // down now, up a tap's length later
  std::string where(const ScenarioEvent& event) const {
    return scenario_.source + ":" + std::to_string(event.line) + ": ";
  }

private:
  const Scenario& scenario_;
  DrivenHost& host_;
  World& world_;
  TempDir& directory_;
  std::vector<std::pair<std::uint32_t, double>> heldKeys_;   // key, next repeat (ms)
  std::vector<std::pair<double, std::uint32_t>> pendingUps_; // tap releases: when, key
  std::vector<std::uint32_t> released_;                      // keys let go, not yet taken
};

// quillon.ini in the run's directory becomes this text, or a copy of this file.
bool writeRunIni(TempDir& directory, const std::optional<std::string>& text,
                 const std::optional<std::string>& file);
std::string runIniError(const std::optional<std::string>& file); // why writeRunIni failed
