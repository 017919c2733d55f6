// tests/reliability/soak.h - days of play in one run: boosting, refilling, vehicle changes and
// switching on and off, with every frame checked and the heap measured.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct SoakReport {
  std::uint64_t passes = 0, frames = 0;
  std::uint64_t boostSteps = 0, refills = 0, switchedOn = 0, switchedOff = 0;
  float lowestReserve = 100.0f, highestReserve = 0.0f;
  std::int64_t heapAtStart = 0, heapAfterWarmUp = 0, heapAtEnd = 0; // bytes in use
  std::int64_t residentAfterWarmUp = 0, residentAtEnd = 0;
  std::int32_t counterAtTop = 0; // refill counter after its fast-forward to the top
  bool refillRuleAtTop = false;  // +2 at once, then every 12 passes, after saturating
  std::string problem;           // the first broken rule; empty when all held
};

// Runs the plug-in for this many passes (the first warmUpPasses before the heap is measured),
// then saturates the refill counter and checks the refill rule. progress sees the pass count
// now and then.
SoakReport runSoak(std::uint64_t passes, std::uint64_t warmUpPasses,
                   const std::function<void(std::uint64_t)>& progress = {});

std::string describe(const SoakReport& report);
