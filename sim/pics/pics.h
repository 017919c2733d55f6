// sim/pics/pics.h - pictures of a run, drawn with cairo: the speed/reserve plot, HUD snapshots
// and film strips.
// Errors: a call that can fail returns false and sets its `error`: a file written says only why
// it failed (its caller knows the name the user typed); anything else, a message ready to print;
// a command returns its exit code (0, 1 a failed expectation, 2 bad input or a file not written).
#pragma once
#include <cairo.h>

#include <string>
#include <vector>

#include "sim/core/user_path.h"
#include "sim/pics/plot_summary.h"
#include "sim/scenario/runner.h"

// Speed and reserve over time, with the on and boost spans, switches, lanes for the settings
// file, status text, banners, expectations (held, failed or not reached) and the player's actions,
// whose labels never overlap. SVG (text as <text>, searchable) or PNG by the file's extension.
// False with why on failure.
// held, reached: per expectation of the scenario, as RunResult has them.
bool writePlot(const std::string& path, const PlotSummary& summary, const std::vector<bool>& held,
               const std::vector<bool>& reached, std::string& error);

// What the plug-in put on screen in one frame, at the resolution the game reported then.
struct HudFrame {
  FrameOutput output;
  int width = 0, height = 0;
  double time = 0.0;
  std::uint64_t frame = 0;
};

// Every rectangle and text as drawn, feed posts in the feed area, on a plain backdrop:
// hud.width x hud.height pixels. The caller destroys it.
cairo_surface_t* renderHud(const HudFrame& hud);

// renderHud's picture with a caption strip below it saying the time and frame. PNG.
bool writeSnapshot(const std::string& path, const HudFrame& hud, std::string& error);

// --filmstrip FROM:TO:STEP=FILE.png: the HUD at FROM, FROM+STEP, ... up to TO seconds.
struct FilmstripAsk {
  double from = 0, to = 0, step = 1;
  std::string path;
};
constexpr int maxFilmstripFrames = 36;

// Reads an option value; false with a message naming it when it is malformed, runs backwards,
// has no step, reaches past the run's end, asks too many frames or does not name a .png.
bool parseFilmstrip(const std::string& value, const Scenario& scenario, FilmstripAsk& ask,
                    std::string& error);

// Keeps the HUD of the film strip's frames while a scenario runs, then draws them in rows,
// each with its time and frame below it.
class FilmstripCollector : public FrameObserver {
public:
  FilmstripCollector(const Scenario& scenario, const FilmstripAsk& ask);
  void onFrame(const PluginFrame& sample, const World& world,
               const std::vector<CallRecord>& calls) override;
  std::size_t framesTaken() const { return taken_.size(); }
  const std::vector<HudFrame>& frames() const { return taken_; }
  bool write(std::string& error) const; // what the run reached, if it stopped early
  const std::string& path() const { return ask_.path; }

private:
  FilmstripAsk ask_;
  std::string title_;
  std::vector<std::uint64_t> frames_; // in time order; one frame may be asked twice
  std::vector<HudFrame> taken_;
};

// Lets go of cairo's and fontconfig's caches once all pictures are written, so leak checkers
// see a clean exit.
void releasePictureCaches();

// Keeps the HUD of the frames asked for while a scenario runs.
class SnapshotCollector : public FrameObserver {
public:
  struct Request {
    double time = 0.0;
    UserPath path;
    std::uint64_t frame = 0;
    bool taken = false;
    HudFrame hud;
  };
  SnapshotCollector(const Scenario& scenario,
                    const std::vector<std::pair<double, UserPath>>& asks);
  void onFrame(const PluginFrame& sample, const World& world,
               const std::vector<CallRecord>& calls) override;
  std::vector<Request>& requests() { return requests_; }

private:
  std::vector<Request> requests_;
};
