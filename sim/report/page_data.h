// sim/report/page_data.h - what the report page needs beyond the timeline, as more lines of the
// events file: the scenario's heading, frames where something changed, the speed and reserve
// series, the expectations' verdicts (a failed one's first failing frame, one the run never
// decided marked not reached) and a closing line.
// Errors: nothing here fails.
#pragma once
#include <map>
#include <ostream>
#include <string>

#include "sim/pics/plot_summary.h"

// Frame detail is kept within this many bytes, so that a day's page stays under 10 MB.
constexpr std::size_t maxFrameDetailBytes = 6'000'000;

// The heading at once; the rest at finish(): a "frame" line per run of identical frames kept,
// the series, a "vehicle" line per span of the player's vehicle state (on foot, dead, in the air,
// not on all wheels), the expectations and a closing line (which names the keys the settings used). Interleaves with EventsWriter's lines on the
// same stream. Frames where something happens are kept (within half the budget): either side of
// a change in what the frame shows beside speed, reserve and gauge, and those a timeline line
// names while still at hand (the timeline tells some late). Elsewhere one frame in every
// `stride`, the stride doubling whenever the kept frames outgrow the budget.
// One frame's state and HUD as the pages' drawHud reads them: "state":{...},"hud":{...}.
void writeFrameDetail(std::ostream& out, const PluginFrame& sample, const World& world);

class PageDataWriter : public FrameObserver {
public:
  PageDataWriter(std::ostream& out, const Scenario& scenario,
                 std::size_t detailBudget = maxFrameDetailBytes);
  void onFrame(const PluginFrame& sample, const World& world,
               const std::vector<CallRecord>& calls) override;
  void onEntry(const TimelineEntry& entry) override;
  // exitCode: the process's, as the closing line says it (an interrupted run's is 128 + the
  // signal, whatever its expectations did).
  void finish(const RunResult& result, int exitCode);

private:
  struct Kept {
    std::uint64_t first = 0, repeat = 0; // frames first .. first + repeat - 1, all alike
    std::string body;                    // their state, HUD and calls, as JSON members
    bool pinned = false;                 // a timeline line names one of them
  };
  bool keeps(const Kept& kept) const;
  void pin(Kept& kept);
  void settleNewest();
  void thin();
  void trackVehicle(const PluginFrame& sample, const World& world);

  std::ostream& out_;
  const Scenario& scenario_;
  PlotSummary series_;
  std::vector<Kept> kept_; // in frame order; the newest is kept until the next frame differs
  std::size_t budget_, bytes_ = 0, pinnedBytes_ = 0;
  std::uint64_t stride_ = 1;
  std::optional<std::uint64_t> pinAhead_; // a line came for a frame not run yet
  std::string steady_;                    // the last frame's steadyPart
  struct VehicleSpan {
    double from = 0, to = 0;
    std::string state; // empty: driving, on the ground and on all wheels
  };
  std::vector<VehicleSpan> vehicleSpans_; // the newest is still open
  std::map<std::uint32_t, std::string> keyNames_; // of the activation keys the settings named
};
