// fuzz/world_fuzzer.cpp - the real plug-in under arbitrary world changes and input, with every
// frame checked; what the plug-in did each frame feeds back as coverage, since the plug-in is a
// separately loaded library that carries no coverage counters of its own.
#include <cstdint>

#include "fuzz/support/verdict.h"
#include "testkit/world_moves.h"

namespace {
constexpr std::size_t counterCount = 1 << 14;
// libFuzzer reads counters placed in this section as extra coverage.
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t behaviour[counterCount];

void count(std::uint32_t index) {
  std::uint8_t& counter = behaviour[index % counterCount];
  if (counter < 255) ++counter;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint32_t previous = 0;
  const std::string problem = runWorldInput(data, size, {}, [&](const PluginRun& run) {
    const std::uint32_t code = frameCode(run);
    count(code);
    count(previous * 2654435761u ^ code); // pairs of frames: what follows what
    previous = code;
  });
  if (!problem.empty()) reportBrokenProperty(problem);
  return 0;
}
