// sim/pics/pics.h - pictures of a run, drawn with cairo: the speed/reserve plot and HUD snapshots.
#pragma once
#include <string>
#include <vector>

#include "sim/scenario/runner.h"

// Speed and reserve over time, with switch-on/off, boost spans and the player's actions marked.
// SVG or PNG by the file's extension. False with why on failure.
bool writePlot(const std::string& path, const Scenario& scenario, const RunResult& result,
               std::string& error);

// What the plug-in put on screen in one frame, at the resolution the game reported then.
struct HudFrame {
  FrameOutput output;
  int width = 0, height = 0;
  double time = 0.0;
  std::uint64_t frame = 0;
};

// Every rectangle and text as drawn, feed posts in the feed area, on a plain backdrop. PNG.
bool writeSnapshot(const std::string& path, const HudFrame& hud, std::string& error);

// Lets go of cairo's and fontconfig's caches once all pictures are written, so leak checkers
// see a clean exit.
void releasePictureCaches();

// Keeps the HUD of the frames asked for while a scenario runs.
class SnapshotCollector : public FrameObserver {
public:
  struct Request {
    double time = 0.0;
    std::string path;
    std::uint64_t frame = 0;
    bool taken = false;
    HudFrame hud;
  };
  SnapshotCollector(const Scenario& scenario,
                    const std::vector<std::pair<double, std::string>>& asks);
  void onFrame(const FrameSample& sample, const World& world,
               const std::vector<CallRecord>& calls) override;
  std::vector<Request>& requests() { return requests_; }

private:
  std::vector<Request> requests_;
};
