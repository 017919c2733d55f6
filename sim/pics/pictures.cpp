// sim/pics/pictures.cpp - a run's plot, snapshots and film strip, drawn with cairo.
#include "sim/pics/pictures.h"

#include "sim/pics/pics.h"
#include "sim/scenario/format.h"

namespace {

class CairoPictures final : public RunPictures {
public:
  CairoPictures(const Scenario& scenario, const PictureAsks& asks, const FilmstripAsk& strip)
      : plotPath_(asks.plotPath), snapshots_(scenario, asks.snapshots), filmstrip_(scenario, strip),
        plot_(scenario), wantsFilmstrip_(!asks.filmstrip.empty()) {}

  void onFrame(const FrameSample& sample, const World& world,
               const std::vector<CallRecord>& calls) override {
    snapshots_.onFrame(sample, world, calls);
    if (wantsFilmstrip_) filmstrip_.onFrame(sample, world, calls);
    if (!plotPath_.empty()) plot_.onFrame(sample, world, calls);
  }
  void onEntry(const TimelineEntry& entry) override {
    if (!plotPath_.empty()) plot_.onEntry(entry);
  }

  void write(const RunResult& result, const Report& report) override {
    std::string error;
    if (!plotPath_.empty())
      report(writePlot(plotPath_, plot_, result.held, error), "plot: " + plotPath_, error);
    for (SnapshotCollector::Request& request : snapshots_.requests()) {
      if (!request.taken) continue; // the run stopped before that frame
      report(writeSnapshot(request.path, request.hud, error),
             "snapshot at " + formatSeconds(request.hud.time) + " s (frame " +
                 std::to_string(request.hud.frame) + "): " + request.path,
             error);
    }
    if (filmstrip_.framesTaken() > 0)
      report(filmstrip_.write(error), "film strip: " + filmstrip_.path(), error);
  }

private:
  std::string plotPath_;
  SnapshotCollector snapshots_;
  FilmstripCollector filmstrip_;
  PlotSummary plot_;
  bool wantsFilmstrip_;
};

} // namespace

std::unique_ptr<RunPictures> collectPictures(const Scenario& scenario, const PictureAsks& asks,
                                             const OutputCheck& checkOutput, std::string& error) {
  FilmstripAsk strip;
  if (!asks.filmstrip.empty() && (!parseFilmstrip(asks.filmstrip, scenario, strip, error) ||
                                  !checkOutput("--filmstrip", strip.path, error)))
    return nullptr;
  return std::make_unique<CairoPictures>(scenario, asks, strip);
}

const char* picturesUnavailable() { return nullptr; }
