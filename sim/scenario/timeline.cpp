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

constexpr const char* aboveMaxVel = "above maxVel";

// Why a boost the player holds gets no step this frame, as the plug-in's own tests decide it;
// empty when it got one, is not held, or is no boost at all (off, on foot, dead).
std::string refusal(const PluginFrame& s, const World& world, bool boostHeld) {
  const SimVehicle* v = world.playerVehicle();
  if (!boostHeld || !s.modActive || s.boostSteps > 0 || !v || world.playerDead) return {};
  // The plug-in's loop does not come round while it posts its banner or shows the missing
  // file's message.
  if (!s.banner.empty()) return "the banner is up, and the plug-in's loop waits for it to end";
  if (!s.settingsFileFound)
    return "quillon.ini is missing: the plug-in's loop shows its message for a second at a time";
  const Settings settings = s.settings.value_or(Settings{});
  if (!settings.allVehicles && v->kind != VehicleKind::Car && v->kind != VehicleKind::Bike)
    return std::string("in a ") + vehicleKindName(v->kind) + ", which allVehicles=0 leaves out";
  const float speed = s.speedAtStart.value_or(v->speed);
  if (!(s.boostLevel > 1.0f)) return "reserve empty";
  if (!(speed > 1.0f)) return "standing still";
  if (v->inAir) return "in the air";
  if (!v->onAllWheels) return "not on all wheels";
  if (settings.maxVel < speed * 3.6f)
    return std::string(aboveMaxVel) + " (" + generalText(settings.maxVel) + " km/h)";
  return {};
}

} // namespace

TimelineTracker::TimelineTracker(const Scenario& scenario, Sink sink, Explain explain)
    : scenario_(scenario), sink_(std::move(sink)), explain_(std::move(explain)),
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
          " -> " + speedText(boost_.speedAfter) + (usedUp ? " (reserve used up)" : "") +
          (boost_.framesAtMaxVel ? ", held at maxVel in " + std::to_string(boost_.framesAtMaxVel) +
                                       " frames between"
                                 : ""));
  line.fields = {{"seconds", fixedText(seconds, 3)},
                 {"steps", std::to_string(boost_.steps)},
                 {"reserveBefore", jsonFloat(boost_.reserveBefore)},
                 {"reserveAfter", jsonFloat(boost_.reserveAfter)},
                 {"speedBefore", speedJson(boost_.speedBefore)},
                 {"speedAfter", speedJson(boost_.speedAfter)},
                 {"usedUp", jsonBool(usedUp)}};
  if (boost_.framesAtMaxVel)
    line.fields.push_back({"framesAtMaxVel", std::to_string(boost_.framesAtMaxVel)});
  add(std::move(line));
}

void TimelineTracker::closeRefusal() {
  if (!refusal_.open) return;
  refusal_.open = false;
  const double seconds = refusal_.lastTime - refusal_.start + scenario_.frameMs / 1000.0;
  TimelineEntry line = entry(refusal_.start, refusal_.startFrame, "refused",
                             "boost held but refused for " + fixedText(seconds, 2) +
                                 " s: " + refusal_.reason);
  line.fields = {{"reason", jsonString(refusal_.reason)}, {"seconds", fixedText(seconds, 3)}};
  add(std::move(line));
}

// Boost spans, and spans of a boost held and refused; a boost that goes on past maxVel's
// refusals (the speed hovering at it) stays one span.
void TimelineTracker::trackBoost(const PluginFrame& sample, const World& world, bool boostHeld) {
  const PluginFrame& before = havePrevious_ ? previous_ : sample;
  const std::string why = refusal(sample, world, boostHeld);
  if (sample.boostSteps > 0) {
    closeRefusal();
    if (!boost_.open)
      boost_ = {true, sample.time,         sample.time, sample.frame, 0, before.boostLevel,
                0,    sample.speedAtStart, {},          0};
    boost_.steps += sample.boostSteps;
    boost_.lastTime = sample.time;
    boost_.reserveAfter = sample.boostLevel;
    boost_.speedAfter = sample.speed;
    return;
  }
  if (boost_.open && why.starts_with(aboveMaxVel)) {
    ++boost_.framesAtMaxVel;
    boost_.lastTime = sample.time;
    return;
  }
  closeBoost();
  if (refusal_.open && refusal_.reason != why) closeRefusal();
  if (why.empty()) return;
  if (!refusal_.open) refusal_ = {true, why, sample.time, sample.time, sample.frame};
  refusal_.lastTime = sample.time;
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

void TimelineTracker::onFrame(const PluginFrame& sample, const World& world, bool boostHeld) {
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
    if (explain_) // what the game will make of the file, as quillon-sim ini says it
      for (std::string& warning : explain_(*sample.settings)) {
        TimelineEntry said = entry(sample.time, sample.frame, "warning",
                                   (warning.starts_with("line ") ? "quillon.ini " : "quillon.ini: ") +
                                       warning);
        said.fields = {{"warning", jsonString(warning)}};
        add(std::move(said));
      }
  }

  trackText(status_, sample.statusText, sample, "status text");
  trackText(banner_, sample.banner, sample, "banner");

  trackBoost(sample, world, boostHeld);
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
  if (refusal_.open) settled = std::min(settled, refusal_.start);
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
  closeRefusal();
  for (const auto& [frame, on] : switches_) { // switches in the run's last frame
    TimelineEntry line =
        entry(scenario_.timeOf(frame), frame, "switch", on ? "switched ON" : "switched OFF");
    line.fields = {{"on", jsonBool(on)}};
    waiting_.push_back({std::move(line), true, added_++});
  }
  switches_.clear();
  release(INFINITY);
}
