// sim/scenario/expectations.cpp - checks a scenario's expectations frame by frame.
#include <algorithm>

#include "sim/scenario/format.h"
#include "sim/scenario/tracking.h"

namespace {

std::string formatRange(const std::pair<double, double>& range) {
  return "[" + generalText(range.first) + ", " + generalText(range.second) + "]";
}

bool inRange(double value, const std::pair<double, double>& range) {
  return value >= range.first && value <= range.second;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

void remember(std::vector<std::string>& shown, const std::string& text) {
  if (shown.size() < 3 && std::find(shown.begin(), shown.end(), text) == shown.end())
    shown.push_back(text);
}

std::string listOrNone(const std::vector<std::string>& shown) {
  if (shown.empty()) return "none";
  std::string list;
  for (const std::string& text : shown)
    list += (list.empty() ? "" : ", ") + quoted(text);
  return list;
}

bool calledIn(const std::vector<CallRecord>& calls, const std::string& name) {
  return std::any_of(calls.begin(), calls.end(),
                     [&](const CallRecord& call) { return call.native->name == name; });
}

// The state checks of one expectation against one frame: the first mismatch, or empty.
std::string checkState(const Expectation& e, const FrameSample& sample,
                       const std::vector<CallRecord>& calls) {
  if (e.modActive && sample.modActive != *e.modActive)
    return std::string("expected modActive ") + (*e.modActive ? "true" : "false") + ", got " +
           (sample.modActive ? "true" : "false");
  if (e.reserve && !inRange(sample.boostLevel, *e.reserve))
    return "expected reserve in " + formatRange(*e.reserve) + ", got " +
           fixedText(sample.boostLevel, 1);
  if ((e.speed || e.speedKmh) && !sample.speed)
    return "expected a speed in " + formatRange(e.speed ? *e.speed : *e.speedKmh) +
           (e.speed ? " m/s" : " km/h") + ", but the player is on foot";
  if (e.speed && !inRange(*sample.speed, *e.speed))
    return "expected speed in " + formatRange(*e.speed) + " m/s, got " +
           fixedText(*sample.speed, 2) + " m/s";
  if (e.speedKmh && !inRange(*sample.speed * 3.6f, *e.speedKmh))
    return "expected speed in " + formatRange(*e.speedKmh) + " km/h, got " +
           fixedText(*sample.speed * 3.6f, 1) + " km/h";
  for (const std::string& name : e.notCalled)
    if (calledIn(calls, name)) return "expected no call to " + name + ", but it was called";
  return {};
}

} // namespace

std::string formatSeconds(double seconds) { return fixedText(seconds, 3); }

std::string formatKmh(float metresPerSecond) { return fixedText(metresPerSecond * 3.6f, 0); }

ExpectationChecker::ExpectationChecker(const Scenario& scenario)
    : scenario_(scenario), progress_(scenario.expectations.size()) {
  for (std::size_t i = 0; i < progress_.size(); ++i) {
    const Expectation& e = scenario.expectations[i];
    Progress& p = progress_[i];
    p.firstFrame = scenario.frameAt(e.from);
    p.lastFrame = e.to > e.from ? std::max(p.firstFrame, scenario.lastFrameBy(e.to)) : p.firstFrame;
    p.calledSeen.assign(e.called.size(), false);
  }
}

std::string ExpectationChecker::when(std::size_t index) const {
  const Expectation& e = scenario_.expectations[index];
  if (e.to > e.from) return "from " + formatSeconds(e.from) + " to " + formatSeconds(e.to) + " s";
  return "at " + formatSeconds(e.from) + " s";
}

void ExpectationChecker::fail(std::size_t index, const FrameSample& sample,
                              const std::string& what) {
  Progress& p = progress_[index];
  if (p.failed) return; // the first fault of an expectation is the one worth reading
  p.failed = true;
  const Expectation& e = scenario_.expectations[index];
  const std::string frame = "(frame " + std::to_string(sample.frame) + ")";
  const std::string where =
      e.to > e.from ? when(index) + ", first at " + formatSeconds(sample.time) + " s " + frame
                    : when(index) + " " + frame;
  failures_.push_back({e.line, where + ": " + what});
}

void ExpectationChecker::onFrame(const FrameSample& sample, const World& world,
                                 const std::vector<CallRecord>& calls) {
  for (std::size_t i = 0; i < progress_.size(); ++i) {
    Progress& p = progress_[i];
    if (p.closed || sample.frame < p.firstFrame || sample.frame > p.lastFrame) continue;
    const Expectation& e = scenario_.expectations[i];
    if (const std::string fault = checkState(e, sample, calls); !fault.empty())
      fail(i, sample, fault);
    if (e.banner)
      for (const std::string& post : world.frame.feedPosts) {
        if (contains(post, *e.banner) || contains(plainText(post), *e.banner))
          p.bannerSeen = true;
        else
          remember(p.bannersShown, plainText(post));
      }
    if (e.status && !sample.statusText.empty()) {
      if (contains(sample.statusText, *e.status))
        p.statusSeen = true;
      else
        remember(p.statusShown, sample.statusText);
    }
    for (std::size_t c = 0; c < e.called.size(); ++c)
      if (calledIn(calls, e.called[c])) p.calledSeen[c] = true;
    if (sample.frame == p.lastFrame) close(i);
  }
}

void ExpectationChecker::close(std::size_t index) {
  Progress& p = progress_[index];
  p.closed = true;
  if (p.failed) return;
  const Expectation& e = scenario_.expectations[index];
  std::string what;
  if (e.banner && !p.bannerSeen)
    what = "expected a banner containing " + quoted(*e.banner) +
           "; posted: " + listOrNone(p.bannersShown);
  else if (e.status && !p.statusSeen)
    what = "expected the status text to show " + quoted(*e.status) +
           "; shown: " + listOrNone(p.statusShown);
  else
    for (std::size_t c = 0; c < e.called.size() && what.empty(); ++c)
      if (!p.calledSeen[c]) what = "expected a call to " + e.called[c] + ", but there was none";
  if (what.empty()) return;
  p.failed = true;
  failures_.push_back({e.line, when(index) + ": " + what});
}

std::vector<bool> ExpectationChecker::held() const {
  std::vector<bool> held;
  for (const Progress& p : progress_)
    held.push_back(!p.failed);
  return held;
}

std::vector<ExpectationFailure> ExpectationChecker::finish(std::uint64_t framesRun) {
  for (std::size_t i = 0; i < progress_.size(); ++i) {
    Progress& p = progress_[i];
    if (p.closed) continue;
    if (p.firstFrame < framesRun) {
      close(i);
    } else {
      p.closed = p.failed = true;
      failures_.push_back(
          {scenario_.expectations[i].line, when(i) + ": not checked, the run ended before it"});
    }
  }
  std::stable_sort(
      failures_.begin(), failures_.end(),
      [](const ExpectationFailure& a, const ExpectationFailure& b) { return a.line < b.line; });
  return failures_;
}
