// sim/pics/pictures.cpp - a run's plot, snapshots and film strip, drawn with cairo.
#include "sim/pics/pictures.h"

#include "sim/pics/pics.h"
#include "sim/scenario/format.h"

namespace {

// Passes each frame on to the collectors that were asked for, then draws from them after the run
// in a fixed order: the plot, then each snapshot request, then the film strip. Every outcome goes
// through the caller's Report.
class CairoPictures final : public RunPictures {
public:
  // The plot summary is built even when no plot is asked for, but it then receives no frames. The
  // film strip counts as wanted when its ask text is non-empty. filmstripShown_ keeps the file
  // name as typed, for messages only.
  CairoPictures(const Scenario& scenario, const PictureAsks& asks, const FilmstripAsk& strip)
      : plotPath_(asks.plot), snapshots_(scenario, asks.snapshots), filmstrip_(scenario, strip),
        filmstripShown_(asks.filmstripFile.typed()), plot_(scenario),
        wantsFilmstrip_(!asks.filmstrip.empty()) {}

  void onFrame(const PluginFrame& sample, const World& world,
               const std::vector<CallRecord>& calls) override {
    // The snapshot collector always sees every frame, and only its own requests decide what it
    // keeps.
    snapshots_.onFrame(sample, world, calls);
    if (wantsFilmstrip_) filmstrip_.onFrame(sample, world, calls);
    // Whether a plot is wanted is judged from the plot path alone. This keeps the summary's
    // buckets empty when nothing will be drawn.
    if (!plotPath_.empty()) plot_.onFrame(sample, world, calls);
  }
  void onEntry(const TimelineEntry& entry) override {
    if (!plotPath_.empty()) plot_.onEntry(entry);
  }

  // One error string is shared by every writer call. Each writer fills it on failure, and written
  // reads it straight after that call returns.
  void write(const RunResult& result, const Report& report) override {
    std::string error;
    // The drawing calls give the cause; the message names the file as the user typed it.
    auto written = [&](bool ok, const std::string& what, const std::string& typed) {
      // A success passes an empty error, so the Report can tell the two cases apart by ok alone.
      report(ok, what, ok ? std::string() : "cannot write " + typed + ": " + error);
    };
    if (!plotPath_.empty())
      written(writePlot(plotPath_.fileText(), plot_, result.held, result.reached, error),
              "plot: " + plotPath_.typed(), plotPath_.typed());
    for (SnapshotCollector::Request& request : snapshots_.requests()) {
      if (!request.taken) { // the run stopped before that frame: a file asked for and not written
        // The "what" is left empty here because nothing was written that could be described.
        report(false, {},
               "no snapshot " + request.path.typed() + ": the run stopped before " +
                   formatSeconds(request.time) + " s");
        continue;
      }
      written(writeSnapshot(request.path.fileText(), request.hud, error),
              "snapshot at " + formatSeconds(request.hud.time) + " s (frame " +
                  std::to_string(request.hud.frame) + "): " + request.path.typed(),
              request.path.typed());
    }
    // A file is written as soon as at least one frame was taken. When the strip was asked for but
    // no frame was reached, a failure is reported instead of writing.
    if (filmstrip_.framesTaken() > 0)
      written(filmstrip_.write(error), "film strip: " + filmstripShown_, filmstripShown_);
    else if (wantsFilmstrip_)
      report(false, {}, "no film strip " + filmstripShown_ + ": the run stopped before its first frame");
  }

private:
  UserPath plotPath_;
  SnapshotCollector snapshots_;
  FilmstripCollector filmstrip_;
  std::string filmstripShown_;
  PlotSummary plot_;
  bool wantsFilmstrip_;
};

} // namespace

// The film-strip text is parsed against the scenario only when it was given. A parse failure
// returns null, with the error left as parseFilmstrip set it.
std::unique_ptr<RunPictures> collectPictures(const Scenario& scenario, const PictureAsks& asks,
                                             std::string& error) {
  FilmstripAsk strip;
  if (!asks.filmstrip.empty() && !parseFilmstrip(asks.filmstrip, scenario, strip, error))
    return nullptr;
  // The path is assigned after parsing, so the collector writes to the resolved file whatever the
  // parse produced.
  strip.path = asks.filmstripFile.fileText(); // the file as resolved, not as typed
  return std::make_unique<CairoPictures>(scenario, asks, strip);
}

// This build draws pictures, so there is no reason to give.
const char* picturesUnavailable() { return nullptr; }
