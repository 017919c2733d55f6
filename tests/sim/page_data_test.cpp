// The report page's frame detail: within its budget, every frame a timeline line names kept, and
// elsewhere one frame in a stride that doubles as the run outgrows the budget.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "sim/scenario_file/scenario_file.h"
#include "sim/report/page_data.h"

namespace {

struct Detail {
  std::size_t bodyBytes = 0;        // the frame lines less their frame number and repeat
  std::set<std::uint64_t> covered;  // every frame with detail
  std::uint64_t every = 0, frames = 0, runs = 0, repeated = 0;
  std::set<std::uint64_t> named;    // frames a timeline line names
  std::set<std::uint64_t> switched; // frames the plug-in was switched at
};

Detail pageDetail(std::size_t budget) {
  const Scenario scenario = parseScenario(demoScenarioText(), "demo.toml");
  std::ostringstream out;
  PageDataWriter writer(out, scenario, budget);
  const RunResult result = runScenario(
      scenario, {.pluginPath = QUILLON_PLUGIN_PATH, .observer = &writer, .keepHistory = true});
  writer.finish(result, result.exitCode());
  Detail d;
  for (const TimelineEntry& entry : result.timeline) {
    d.named.insert(entry.frame);
    if (entry.kind == "switch") d.switched.insert(entry.frame);
  }
  // Read by hand: std::regex recurses once per character, and a frame line runs to kilobytes.
  const std::string framePrefix = "{\"kind\":\"frame\",\"frame\":";
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(framePrefix)) {
      std::size_t at = framePrefix.size(), used = 0;
      const std::uint64_t first = std::stoull(line.substr(at), &used);
      at += used + std::string(",\"repeat\":").size();
      const std::uint64_t repeat = std::stoull(line.substr(at), &used);
      d.bodyBytes += line.size() - (at + used + 1) - 1; // less the comma and the closing brace
      ++d.runs;
      d.repeated += repeat > 1;
      for (std::uint64_t f = first; f < first + repeat; ++f) EXPECT_TRUE(d.covered.insert(f).second) << f;
    } else if (const std::size_t every = line.find("\"detailEvery\":"); every != std::string::npos) {
      std::size_t used = 0;
      d.every = std::stoull(line.substr(every + 14), &used);
      d.frames = std::stoull(line.substr(line.find("\"detailFrames\":") + 15));
    }
  }
  return d;
}

} // namespace

TEST(PageDataTest, WithinItsBudgetEveryFrameHasDetailAndAlikeFramesAreKeptOnce) {
  const Detail d = pageDetail(maxFrameDetailBytes);
  EXPECT_EQ(d.every, 1u);
  EXPECT_EQ(d.covered.size(), 1200u);
  EXPECT_EQ(d.frames, 1200u);
  EXPECT_GT(d.repeated, 0u);
  EXPECT_LT(d.runs, 1200u);
}

// A quarter of what the whole demo needs: the named frames fit in half of it.
TEST(PageDataTest, PastItsBudgetNamedFramesAndOneInAStrideAreKept) {
  const std::size_t whole = pageDetail(maxFrameDetailBytes).bodyBytes;
  for (const std::size_t budget : {whole / 4, whole / 16}) {
    SCOPED_TRACE("budget " + std::to_string(budget) + " of " + std::to_string(whole));
    const Detail d = pageDetail(budget);
    EXPECT_LE(d.bodyBytes, budget);
    EXPECT_GT(d.every, 1u);
    EXPECT_EQ(d.frames, d.covered.size());
    for (std::uint64_t f = 0; f < 1200; f += d.every) EXPECT_TRUE(d.covered.count(f)) << f;
    std::size_t namedKept = 0;
    for (std::uint64_t f : d.named) namedKept += d.covered.count(f);
    if (budget == whole / 4) {
      EXPECT_EQ(namedKept, d.named.size());
      ASSERT_EQ(d.switched.size(), 2u);
      for (std::uint64_t f : d.switched) // the frames either side of the change
        EXPECT_TRUE(d.covered.count(f - 1) && d.covered.count(f)) << f;
    } else {
      EXPECT_GT(namedKept, d.named.size() / 4); // the first ones, till half the budget is theirs
    }
  }
}
