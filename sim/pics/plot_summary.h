// sim/pics/plot_summary.h - a run in a fixed number of time buckets, for the plot and the report
// page; no drawing, so both builds have it.
// Errors: nothing here fails.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/scenario/runner.h"

// The first bytes of a text, at most `bytes`, never ending inside a UTF-8 character.
inline std::string cutText(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
    --bytes;
  return text.substr(0, bytes);
}

// What the plot needs of a run, kept in at most maxBuckets time buckets whatever the run's
// length (a day of frames costs what a minute does): per bucket the range of speed and reserve,
// whether the plug-in was on, boosting or switched, the settings file's state, and the first
// status text, banner and player action, each cut to maxTextLength.
class PlotSummary : public FrameObserver {
public:
  static constexpr std::size_t maxBuckets = 2048, maxTextLength = 80;
  struct Range {
    float first = 0, last = 0, low = 0, high = 0;
  };
  struct Bucket {
    std::uint64_t frames = 0;
    bool hasSpeed = false; // some frame had the player in a vehicle
    Range speed, reserve;  // m/s, reserve
    bool on = false, boosting = false, switchedOn = false, switchedOff = false;
    bool fileMissing = false, filePresent = false, fileRead = false;
    std::string status, banner, action;
    int actions = 0;
  };
  explicit PlotSummary(const Scenario& scenario);
  void onFrame(const PluginFrame& sample, const World& world,
               const std::vector<CallRecord>& calls) override;
  void onEntry(const TimelineEntry& entry) override; // keeps what the player or world did

  const Scenario& scenario() const { return scenario_; }
  const std::vector<Bucket>& buckets() const { return buckets_; }
  double bucketStart(std::size_t index) const; // seconds
  double bucketEnd(std::size_t index) const;
  std::uint64_t framesSeen() const { return framesSeen_; }
  float topSpeed() const { return topSpeed_; } // m/s
  std::size_t keptPoints() const { return buckets_.size(); }
  std::size_t keptTextBytes() const;

private:
  Bucket& bucketOf(std::uint64_t frame);

  const Scenario& scenario_;
  std::uint64_t plannedFrames_, framesPerBucket_;
  std::vector<Bucket> buckets_;
  std::uint64_t framesSeen_ = 0;
  float topSpeed_ = 0;
  bool wasOn_ = false, wasLoaded_ = false;
};
