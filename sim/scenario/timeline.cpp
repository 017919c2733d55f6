// sim/scenario/timeline.cpp - turns frame samples into a short story of what the plug-in did.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/scenario/tracking.h"

namespace {

std::string describeSettings(const Settings& s) {
  char text[200];
  std::snprintf(text, sizeof text,
                "key %s, maxVel %g km/h, %s to boost, screen effect %s, sound %s, infinite reserve "
                "%s, all vehicles %s",
                keyName(s.activationKey).c_str(), s.maxVel, s.useWKey ? "Shift+W" : "Shift",
                s.screenEffect ? "on" : "off", s.soundEffect ? "on" : "off",
                s.infiniteNitro ? "on" : "off", s.allVehicles ? "on" : "off");
  return text;
}

} // namespace

namespace {

std::string reserveText(float level) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", level);
  return text;
}

std::string speedText(const std::optional<float>& speed) {
  return speed ? formatKmh(*speed) + " km/h" : "on foot";
}

} // namespace

std::string plainText(const std::string& gameText) {
  std::string plain;
  for (std::size_t i = 0; i < gameText.size(); ++i) {
    if (gameText[i] == '~') { // ~g~ and friends colour what follows
      const std::size_t close = gameText.find('~', i + 1);
      if (close != std::string::npos && close - i <= 3) {
        i = close;
        continue;
      }
    }
    if (gameText[i] == '\n')
      plain += " | ";
    else
      plain += gameText[i];
  }
  return plain;
}

TimelineTracker::TimelineTracker(const Scenario& scenario)
    : scenario_(scenario), gapFrames_(std::max<std::uint64_t>(2, scenario.frameAt(0.25))) {}

void TimelineTracker::add(double time, std::string text) {
  entries_.push_back({time, std::move(text), false});
}

void TimelineTracker::addAction(double time, std::string text) {
  entries_.push_back({time, std::move(text), true});
}

void TimelineTracker::closeText(TextSpan& span, const char* what) {
  if (!span.open) return;
  span.open = false;
  std::string text = std::string(what) + " \"" + plainText(span.text) + "\" ";
  const double seconds = span.lastTime - span.start + scenario_.frameMs / 1000.0;
  char length[32];
  std::snprintf(length, sizeof length, "for %.2f s", seconds);
  text += length;
  const auto switched = switches_.find(span.startFrame);
  if (&span == &banner_ && switched != switches_.end()) {
    text = std::string(switched->second ? "switched ON, " : "switched OFF, ") + text;
    switches_.erase(switched);
  }
  add(span.start, std::move(text));
}

void TimelineTracker::trackText(TextSpan& span, const std::string& text, const FrameSample& sample,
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
  char text[160];
  std::snprintf(text, sizeof text, "boosting for %.2f s: %d step%s, reserve %s -> %s, %s -> %s%s",
                boost_.lastTime - boost_.start + scenario_.frameMs / 1000.0, boost_.steps,
                boost_.steps == 1 ? "" : "s", reserveText(boost_.reserveBefore).c_str(),
                reserveText(boost_.reserveAfter).c_str(), speedText(boost_.speedBefore).c_str(),
                speedText(boost_.speedAfter).c_str(),
                boost_.reserveAfter <= 1.0f ? " (reserve used up)" : "");
  add(boost_.start, text);
}

void TimelineTracker::onFrame(const FrameSample& sample, const World& world,
                              const PluginView& plugin) {
  const FrameSample& before = havePrevious_ ? previous_ : sample;
  if (!havePrevious_) {
    if (!plugin.settingsFileFound) add(sample.time, "quillon.ini not found");
  } else {
    if (plugin.settingsFileFound != previousPlugin_.settingsFileFound &&
        previousPlugin_.settingsLoaded)
      add(sample.time, plugin.settingsFileFound ? "quillon.ini found again (it is not read twice)"
                                                : "quillon.ini gone");
    if (sample.modActive != before.modActive) switches_[sample.frame] = sample.modActive;
    if (sample.boostLevel == 100.0f && before.boostLevel < 98.0f)
      add(sample.time, "reserve refilled to 100.0 (vehicle change)");
    else if (sample.boostLevel >= 100.0f && before.boostLevel < 100.0f)
      add(sample.time, "reserve full again");
  }
  if (plugin.settingsLoaded && !previousPlugin_.settingsLoaded)
    add(sample.time, "quillon.ini read: " + describeSettings(*plugin.settings));

  trackText(status_, sample.statusText, sample, "status text");
  trackText(banner_, world.frame.feedPosts.empty() ? std::string() : world.frame.feedPosts.back(),
            sample, "banner");

  if (sample.boostSteps > 0) {
    if (!boost_.open)
      boost_ = {true, sample.time, sample.time, 0, before.boostLevel, 0, before.speed, {}};
    boost_.steps += sample.boostSteps;
    boost_.lastTime = sample.time;
    boost_.reserveAfter = sample.boostLevel;
    boost_.speedAfter = sample.speed;
  } else {
    closeBoost();
  }
  previous_ = sample;
  previousPlugin_ = plugin;
  havePrevious_ = true;
}

std::vector<TimelineEntry> TimelineTracker::finish(RunSummary& summary) {
  closeText(status_, "status text");
  closeText(banner_, "banner");
  closeBoost();
  for (const auto& [frame, on] : switches_) // switches without a banner frame of their own
    add(scenario_.timeOf(frame), on ? "switched ON" : "switched OFF");
  for (const TimelineEntry& entry : entries_) {
    summary.switchedOn += entry.text.starts_with("switched ON");
    summary.switchedOff += entry.text.starts_with("switched OFF");
  }
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const TimelineEntry& a, const TimelineEntry& b) { return a.time < b.time; });
  return std::move(entries_);
}
