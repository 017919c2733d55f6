// sim/scenario/timeline.cpp - turns frame records into a short story of what the plug-in did.
#include <algorithm>
#include <cmath>

#include "sim/scenario/format.h"
#include "sim/scenario/json.h"
#include "sim/scenario/tracking.h"

namespace {

// In the order a reader cares about, not the file's; in words, not keys.
std::string describeSettings(const Settings& s) {
  return "key " + keyName(s.activationKey) + ", maxVel " + generalText(s.maxVel) + " km/h, " +
         boostKeysText(s.useWKey) + " to boost, screen effect " + onOffText(s.screenEffect) +
         ", sound " + onOffText(s.soundEffect) + ", infinite reserve " +
         onOffText(s.infiniteNitro) + ", all vehicles " + onOffText(s.allVehicles);
}

std::string speedText(const std::optional<float>& speed) {
  return speed ? formatKmh(*speed) + " km/h" : "on foot";
}

std::string speedJson(const std::optional<float>& speed) {
  return speed ? jsonFloat(*speed) : "null";
}

TimelineEntry entry(double time, std::uint64_t frame, const char* kind, std::string text) {
  return {time, frame, kind, std::move(text), false, {}};
}

} // namespace

TimelineTracker::TimelineTracker(const Scenario& scenario, Sink sink)
    : scenario_(scenario), sink_(std::move(sink)),
      gapFrames_(std::max<std::uint64_t>(2, scenario.frameAt(0.25))) {}

void TimelineTracker::add(TimelineEntry entry) {
  waiting_.push_back({std::move(entry), false, added_++});
}

void TimelineTracker::addAction(double time, std::uint64_t frame, std::string text, int line) {
  TimelineEntry action = entry(time, frame, "action", std::move(text));
  action.playerAction = true;
  if (line) action.fields = {{"line", std::to_string(line)}};
  add(std::move(action));
}

void TimelineTracker::closeText(TextSpan& span, const char* what) {
  if (!span.open) return;
  span.open = false;
  const double seconds = span.lastTime - span.start + scenario_.frameMs / 1000.0;
  const bool banner = &span == &banner_;
  TimelineEntry line = entry(span.start, span.startFrame, banner ? "banner" : "status",
                             std::string(what) + " \"" + plainText(span.text) + "\" for " +
                                 fixedText(seconds, 2) + " s");
  line.fields = {{"message", jsonString(plainText(span.text))},
                 {"seconds", fixedText(seconds, 3)},
                 {"frames", std::to_string(span.lastFrame - span.startFrame + 1)}};
  const auto switched = switches_.find(span.startFrame);
  if (banner && switched != switches_.end()) {
    line.kind = "switch";
    line.text = std::string(switched->second ? "switched ON, " : "switched OFF, ") + line.text;
    line.fields.insert(line.fields.begin(), {"on", jsonBool(switched->second)});
    switches_.erase(switched);
  }
  add(std::move(line));
}

void TimelineTracker::trackText(TextSpan& span, const std::string& text, const PluginFrame& sample,
                                const char* what) {
  if (text.empty()) {
    if (span.open && sample.frame - span.lastFrame > gapFrames_) closeText(span, what);
    return;
  }
  if (span.open && (span.text != text || sample.frame - span.lastFrame > gapFrames_))
    closeText(span, what);
  if (!span.open) span = {true, text, sample.time, sample.frame, sample.frame, sample.time};
  span.lastFrame = sample.frame;
  span.lastTime = sample.time;
}

void TimelineTracker::closeBoost() {
  if (!boost_.open) return;
  boost_.open = false;
  const double seconds = boost_.lastTime - boost_.start + scenario_.frameMs / 1000.0;
  const bool usedUp = boost_.reserveAfter <= 1.0f;
  TimelineEntry line = entry(
      boost_.start, boost_.startFrame, "boost",
      "boosting for " + fixedText(seconds, 2) + " s: " + std::to_string(boost_.steps) + " step" +
          (boost_.steps == 1 ? "" : "s") + ", reserve " + fixedText(boost_.reserveBefore, 1) +
          " -> " + fixedText(boost_.reserveAfter, 1) + ", " + speedText(boost_.speedBefore) +
          " -> " + speedText(boost_.speedAfter) + (usedUp ? " (reserve used up)" : ""));
  line.fields = {{"seconds", fixedText(seconds, 3)},
                 {"steps", std::to_string(boost_.steps)},
                 {"reserveBefore", jsonFloat(boost_.reserveBefore)},
                 {"reserveAfter", jsonFloat(boost_.reserveAfter)},
                 {"speedBefore", speedJson(boost_.speedBefore)},
                 {"speedAfter", speedJson(boost_.speedAfter)},
                 {"usedUp", jsonBool(usedUp)}};
  add(std::move(line));
}

// The gauge is placed in pixels from the top, so a short screen shows part of it or none: said
// once a screen height, at the first frame that draws it there.
void TimelineTracker::checkGaugeOnScreen(const PluginFrame& sample, const World& world) {
  if (!sample.gaugeFill || world.screenHeight == gaugeCheckedHeight_) return;
  gaugeCheckedHeight_ = world.screenHeight;
  float top = INFINITY, bottom = -INFINITY;
  for (const DrawnRect& rect : world.frame.rects) {
    top = std::min(top, rect.y - rect.height / 2);
    bottom = std::max(bottom, rect.y + rect.height / 2);
  }
  if (!(bottom > 1.0f)) return;
  const bool none = top >= 1.0f;
  TimelineEntry line = entry(
      sample.time, sample.frame, "gauge",
      std::string("gauge drawn ") + (none ? "below" : "past") + " the bottom of the " +
          std::to_string(world.screenWidth) + "x" + std::to_string(world.screenHeight) +
          " screen: the player sees " + (none ? "none" : "only part") +
          " of it (it needs a screen about 690 pixels high)");
  line.fields = {{"visible", jsonString(none ? "none" : "part")},
                 {"bottom", jsonFloat(bottom)}};
  add(std::move(line));
}

void TimelineTracker::onFrame(const PluginFrame& sample, const World& world) {
  checkGaugeOnScreen(sample, world);
  const PluginFrame& before = havePrevious_ ? previous_ : sample;
  auto iniLine = [&](const char* what, std::string text) {
    TimelineEntry line = entry(sample.time, sample.frame, "ini", std::move(text));
    line.fields = {{"file", jsonString(what)}};
    return line;
  };
  if (!havePrevious_) {
    if (!sample.settingsFileFound) add(iniLine("missing", "quillon.ini not found"));
  } else {
    if (sample.settingsFileFound != previous_.settingsFileFound && previous_.settingsLoaded)
      add(sample.settingsFileFound
              ? iniLine("found", "quillon.ini found again (it is not read twice)")
              : iniLine("gone", "quillon.ini gone"));
    if (sample.modActive != before.modActive) switches_[sample.frame] = sample.modActive;
    auto refill = [&](const char* why, std::string text) {
      TimelineEntry line = entry(sample.time, sample.frame, "refill", std::move(text));
      line.fields = {{"reserve", jsonFloat(sample.boostLevel)}, {"why", jsonString(why)}};
      add(std::move(line));
    };
    if (sample.boostLevel == 100.0f && before.boostLevel < 98.0f)
      refill("vehicle change", "reserve refilled to 100.0 (vehicle change)");
    else if (sample.boostLevel >= 100.0f && before.boostLevel < 100.0f)
      refill("full again", "reserve full again");
  }
  if (sample.settingsLoaded && !previous_.settingsLoaded) {
    TimelineEntry line = iniLine("read", "quillon.ini read: " + describeSettings(*sample.settings));
    line.fields.push_back({"settings", settingsJson(*sample.settings)});
    add(std::move(line));
  }

  trackText(status_, sample.statusText, sample, "status text");
  trackText(banner_, sample.banner, sample, "banner");

  if (sample.boostSteps > 0) {
    if (!boost_.open)
      boost_ = {true, sample.time,         sample.time, sample.frame, 0, before.boostLevel,
                0,    sample.speedAtStart, {}};
    boost_.steps += sample.boostSteps;
    boost_.lastTime = sample.time;
    boost_.reserveAfter = sample.boostLevel;
    boost_.speedAfter = sample.speed;
  } else {
    closeBoost();
  }
  previous_ = sample;
  havePrevious_ = true;

  // A switch that has no banner opened in its own frame will never get one.
  for (auto it = switches_.begin(); it != switches_.end();) {
    if (banner_.open && banner_.startFrame == it->first) {
      ++it;
      continue;
    }
    TimelineEntry line = entry(scenario_.timeOf(it->first), it->first, "switch",
                               it->second ? "switched ON" : "switched OFF");
    line.fields = {{"on", jsonBool(it->second)}};
    waiting_.push_back({std::move(line), true, added_++});
    it = switches_.erase(it);
  }
  // Later lines start no earlier than an open span, or than this frame.
  double settled = sample.time;
  for (const TextSpan* span : {&status_, &banner_})
    if (span->open) settled = std::min(settled, span->start);
  if (boost_.open) settled = std::min(settled, boost_.start);
  release(settled);
}

void TimelineTracker::release(double before) {
  if (waiting_.empty()) return;
  auto ready = std::stable_partition(waiting_.begin(), waiting_.end(),
                                     [&](const Waiting& w) { return w.entry.time < before; });
  if (ready == waiting_.begin()) return;
  std::sort(waiting_.begin(), ready, [](const Waiting& a, const Waiting& b) {
    if (a.entry.time != b.entry.time) return a.entry.time < b.entry.time;
    if (a.late != b.late) return b.late;
    return a.order < b.order;
  });
  for (auto it = waiting_.begin(); it != ready; ++it)
    sink_(it->entry);
  waiting_.erase(waiting_.begin(), ready);
}

void TimelineTracker::finish() {
  closeText(status_, "status text");
  closeText(banner_, "banner");
  closeBoost();
  for (const auto& [frame, on] : switches_) { // switches in the run's last frame
    TimelineEntry line =
        entry(scenario_.timeOf(frame), frame, "switch", on ? "switched ON" : "switched OFF");
    line.fields = {{"on", jsonBool(on)}};
    waiting_.push_back({std::move(line), true, added_++});
  }
  switches_.clear();
  release(INFINITY);
}
