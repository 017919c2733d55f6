// sim/pics/pictures.h - the pictures one run is asked for (plot, snapshots, film strip), collected
// while it runs and written after it. Free of cairo: a build without it (quillon-sim.exe) links
// no_pictures.cpp, which draws nothing and says why.
// Errors: a call that can fail returns false and sets its `error` to a message ready to print;
// a command returns its exit code (0, 1 a failed expectation, 2 bad input or a file not written).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/core/user_path.h"
#include "sim/scenario/runner.h"

// Every file named as the user typed it (what is printed) and as it was resolved (what is written).
struct PictureAsks {
  UserPath plot;                                      // .svg or .png
  std::vector<std::pair<double, UserPath>> snapshots; // time, .png file
  std::string filmstrip;                              // FROM:TO:STEP=FILE.png, as written
  UserPath filmstripFile;                             // its FILE
  bool any() const { return !plot.empty() || !snapshots.empty() || !filmstrip.empty(); }
};

class RunPictures : public FrameObserver {
public:
  // Each picture written (ok, and what to tell about it) or not (the error).
  using Report = std::function<void(bool ok, const std::string& what, const std::string& error)>;
  virtual void write(const RunResult& result, const Report& report) = 0;
};

// The collector of a run's pictures; null with the error when an ask does not fit the scenario.
std::unique_ptr<RunPictures> collectPictures(const Scenario& scenario, const PictureAsks& asks,
                                             std::string& error);

const char* picturesUnavailable(); // why this build draws no pictures; null when it draws them
// Why quillon-sim.exe draws none: its answer, which the Linux build gives for run --windows too.
inline constexpr const char* noPicturesOnWindows =
    "quillon-sim.exe draws no pictures (there is no Windows build of cairo here); draw them with "
    "the Linux quillon-sim";
void releasePictureCaches();       // once every picture is written
