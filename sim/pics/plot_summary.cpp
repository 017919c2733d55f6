// sim/pics/plot_summary.cpp - what the plot needs of a run, in a fixed number of time buckets:
// ranges of speed and reserve, on/boost/switch flags, the settings file, texts and actions.
#include <algorithm>

#include "sim/pics/plot_summary.h"

namespace {

// The first value of a range resets all four fields. Each later value moves last and widens low
// and high.
void widen(PlotSummary::Range& range, float value, bool first) {
  if (first) range = {value, value, value, value};
  range.last = value;
  range.low = std::min(range.low, value);
  range.high = std::max(range.high, value);
}

// The first text of a bucket is kept, cut to a bounded length.
void keepFirst(std::string& kept, const std::string& text) {
  // Later texts in the same bucket are ignored, and the kept text is cut on a UTF-8 boundary.
  if (kept.empty() && !text.empty()) kept = cutText(text, PlotSummary::maxTextLength);
}

} // namespace

// The plan counts at least 1 frame. Frames per bucket is the plan divided by maxBuckets, rounded
// up. For example, 10000 frames gives 5 per bucket and so 2000 buckets, while 100 frames gives 1
// per bucket.
PlotSummary::PlotSummary(const Scenario& scenario)
    : scenario_(scenario), plannedFrames_(std::max<std::uint64_t>(1, scenario.frameCount())),
      framesPerBucket_((plannedFrames_ + maxBuckets - 1) / maxBuckets) {}

PlotSummary::Bucket& PlotSummary::bucketOf(std::uint64_t frame) {
  // Frames past the plan all fall into the last bucket. Buckets are created only up to the highest
  // index reached, so keptPoints grows as the run goes on.
  const std::size_t index = std::min<std::uint64_t>(frame / framesPerBucket_, maxBuckets - 1);
  if (index >= buckets_.size()) buckets_.resize(index + 1);
  return buckets_[index];
}

void PlotSummary::onFrame(const PluginFrame& sample, const World&, const std::vector<CallRecord>&) {
  Bucket& bucket = bucketOf(sample.frame);
  // A bucket's first frame is detected by its frame count before incrementing, which is what lets
  // widen reset the reserve range.
  const bool first = bucket.frames++ == 0;
  if (sample.speed) {
    // The speed range starts at the bucket's first frame that has a speed, which need not be the
    // bucket's first frame.
    widen(bucket.speed, *sample.speed, !bucket.hasSpeed);
    bucket.hasSpeed = true;
    topSpeed_ = std::max(topSpeed_, *sample.speed);
  }
  widen(bucket.reserve, sample.boostLevel, first);
  bucket.on = bucket.on || sample.modActive;
  bucket.boosting = bucket.boosting || sample.boostSteps > 0;
  // Switches compare against the previous frame, even across bucket edges. Because wasOn_ starts
  // false, a plug-in that is on at the first frame counts as switched on.
  bucket.switchedOn = bucket.switchedOn || (sample.modActive && !wasOn_);
  bucket.switchedOff = bucket.switchedOff || (!sample.modActive && wasOn_);
  bucket.fileMissing = bucket.fileMissing || !sample.settingsFileFound;
  bucket.filePresent = bucket.filePresent || sample.settingsFileFound;
  // Only a change from not loaded to loaded counts as a read, so the file staying loaded marks
  // nothing.
  bucket.fileRead = bucket.fileRead || (sample.settingsLoaded && !wasLoaded_);
  keepFirst(bucket.status, sample.statusText);
  keepFirst(bucket.banner, sample.banner);
  wasOn_ = sample.modActive;
  wasLoaded_ = sample.settingsLoaded;
  // The frame number of the latest sample plus one, which bucketEnd uses to end the last bucket.
  framesSeen_ = sample.frame + 1;
}

void PlotSummary::onEntry(const TimelineEntry& entry) {
  if (!entry.playerAction) return;
  // An action timed past the plan is clamped to the last planned frame.
  Bucket& bucket = bucketOf(std::min(scenario_.frameAt(entry.time), plannedFrames_ - 1));
  keepFirst(bucket.action, entry.text);
  ++bucket.actions;
}

double PlotSummary::bucketStart(std::size_t index) const {
  return scenario_.timeOf(index * framesPerBucket_);
}

double PlotSummary::bucketEnd(std::size_t index) const {
  // The end is clamped to the frames seen, so the last bucket ends at the last frame that ran.
  return scenario_.timeOf(std::min((index + 1) * framesPerBucket_, framesSeen_));
}

std::size_t PlotSummary::keptTextBytes() const {
  std::size_t bytes = 0;
  for (const Bucket& bucket : buckets_)
    bytes += bucket.status.size() + bucket.banner.size() + bucket.action.size();
  return bytes;
}
