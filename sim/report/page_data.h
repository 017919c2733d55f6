// sim/report/page_data.h - what the report page needs beyond the timeline, as more lines of the
// events file: the scenario's heading, frames where something changed, the speed and reserve
// series, the expectations' verdicts and a closing line.
#pragma once
#include <ostream>
#include <string>

#include "sim/pics/plot_summary.h"

// Frame detail stops past this many bytes, so that a day's page stays under 10 MB.
constexpr std::size_t maxFrameDetailBytes = 6'000'000;

// The heading at once, a "frame" line per run of identical frames as each run ends, the rest at
// finish(). Interleaves with EventsWriter's lines on the same stream.
class PageDataWriter : public FrameObserver {
public:
  PageDataWriter(std::ostream& out, const Scenario& scenario);
  void onFrame(const PluginFrame& sample, const World& world,
               const std::vector<CallRecord>& calls) override;
  void onEntry(const TimelineEntry& entry) override { series_.onEntry(entry); }
  void finish(const RunResult& result);

private:
  void flushFrames();

  std::ostream& out_;
  const Scenario& scenario_;
  PlotSummary series_;
  std::string body_; // the frame run being counted, without its frame number
  std::uint64_t first_ = 0, repeat_ = 0;
  std::size_t detailBytes_ = 0;
  std::optional<std::uint64_t> detailCut_; // the first frame without detail
};
