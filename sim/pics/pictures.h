// sim/pics/pictures.h - the pictures one run is asked for (plot, snapshots, film strip), collected
// while it runs and written after it. Free of cairo: a build without it (quillon-sim.exe) links
// no_pictures.cpp, which draws nothing and says why.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/scenario/runner.h"

struct PictureAsks {
  std::string plotPath;                                  // .svg or .png
  std::vector<std::pair<double, std::string>> snapshots; // time, .png file
  std::string filmstrip;                                 // FROM:TO:STEP=FILE.png, as written
  bool any() const { return !plotPath.empty() || !snapshots.empty() || !filmstrip.empty(); }
};

class RunPictures : public FrameObserver {
public:
  // Each picture written (ok, and what to tell about it) or not (the error).
  using Report = std::function<void(bool ok, const std::string& what, const std::string& error)>;
  virtual void write(const RunResult& result, const Report& report) = 0;
};

// Checks an output path as the command line does (option, path); false with the error.
using OutputCheck = std::function<bool(const std::string&, const std::string&, std::string&)>;

// The collector of a run's pictures; null with the error when an ask does not fit the scenario.
std::unique_ptr<RunPictures> collectPictures(const Scenario& scenario, const PictureAsks& asks,
                                             const OutputCheck& checkOutput, std::string& error);

const char* picturesUnavailable(); // why this build draws no pictures; null when it draws them
void releasePictureCaches();       // once every picture is written
