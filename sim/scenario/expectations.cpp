// sim/scenario/expectations.cpp - checks a scenario's expectations frame by frame.
#include <algorithm>
#include <bit>

#include "sim/scenario/format.h"
#include "sim/scenario/quoted_text.h"
#include "sim/scenario/tracking.h"

namespace {

std::string formatRange(const std::pair<double, double>& range) {
  return "[" + generalText(range.first) + ", " + generalText(range.second) + "]";
}

// Both ends are inclusive, so a range whose ends are equal matches exactly one value.
bool inRange(double value, const std::pair<double, double>& range) {
  return value >= range.first && value <= range.second;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Keeps at most three different texts, in the order first seen, for the failure message; repeats
// and any texts after the third are dropped.
void remember(std::vector<std::string>& shown, const std::string& text) {
  if (shown.size() < 3 && std::find(shown.begin(), shown.end(), text) == shown.end())
    shown.push_back(text);
}

// Each text is quoted and the texts are joined with ", "; "none" when nothing was seen.
std::string listOrNone(const std::vector<std::string>& shown) {
  if (shown.empty()) return "none";
  std::string list;
  for (const std::string& text : shown)
    list += (list.empty() ? "" : ", ") + quotedText(text);
  return list;
}

// Matches by native name among the calls logged for this frame only.
bool calledIn(const std::vector<CallRecord>& calls, const std::string& name) {
  return std::any_of(calls.begin(), calls.end(),
                     [&](const CallRecord& call) { return call.native->name == name; });
}

// A span only when to is after from; to equal to or before from is treated as a single moment.
std::string whenText(const Expectation& e) {
  if (e.to > e.from) return "from " + formatSeconds(e.from) + " to " + formatSeconds(e.to) + " s";
  return "at " + formatSeconds(e.from) + " s";
}

// Equal ends print one number; otherwise the whole range is printed.
std::string countText(const std::pair<double, double>& count) {
  return count.first == count.second ? generalText(count.first) : formatRange(count);
}

// One argument of a logged call as a number, a flag or a text, checked against what is wanted:
// what was there instead, or empty.
std::string checkArgument(const ArgumentCheck& want, const CallRecord& call, int index,
                          std::size_t& textIndex) {
  // kind is the native's letter for this argument: 's' is text, 'f' is float, and any other letter
  // is read as a 32-bit int.
  const char kind = call.native->args[index];
  const std::uint64_t slot = call.args[index];
  std::string text;
  // Only non-null text arguments have an entry in call.texts, so textIndex advances only for
  // those. It is read before the switch, so even an Any argument uses up its entry and later texts
  // stay aligned.
  if (kind == 's') text = slot ? call.texts[textIndex++] : std::string();
  switch (want.kind) {
  case ArgumentCheck::Kind::Any:
    return {};
  case ArgumentCheck::Kind::Flag:
    // Only the low 32 bits are tested against zero, so any nonzero int counts as true.
    if ((static_cast<std::int32_t>(slot) != 0) == want.flag) return {};
    return want.flag ? "false" : "true";
  case ArgumentCheck::Kind::Text:
    if (text.find(want.text) != std::string::npos) return {};
    return quotedText(plainText(text));
  case ArgumentCheck::Kind::Range: {
    // A float is stored as raw bits in the low 32 bits of the slot; any other value is read as a
    // signed 32-bit int, so all ones in the low half reads as -1.
    const double value = kind == 'f' ? std::bit_cast<float>(static_cast<std::uint32_t>(slot))
                                     : static_cast<std::int32_t>(slot);
    if (inRange(value, want.range)) return {};
    return generalText(value);
  }
  }
  return {};
}

std::string wantedText(const ArgumentCheck& want) {
  switch (want.kind) {
  case ArgumentCheck::Kind::Flag:
    return want.flag ? "true" : "false";
  case ArgumentCheck::Kind::Text:
    return "containing " + quotedText(want.text);
  case ArgumentCheck::Kind::Range:
    return want.range.first == want.range.second ? generalText(want.range.first)
                                                 : "in " + formatRange(want.range);
  default:
    return "anything";
  }
}

// The first argument of a call that is not as wanted, said in full; empty when all are.
std::string checkArguments(const Expectation& e, const CallRecord& call) {
  std::size_t textIndex = 0;
  // Only as many arguments as both the native has and the expectation lists are checked; the
  // extras on either side are ignored.
  for (int i = 0; i < call.native->argCount() && i < static_cast<int>(e.args.size()); ++i)
    if (const std::string got = checkArgument(e.args[i], call, i, textIndex); !got.empty())
      return "expected " + e.native + " argument " + std::to_string(i + 1) + " " +
             wantedText(e.args[i]) + ", got " + got;
  return {};
}

// The state checks of one expectation against one frame: the first mismatch, or empty.
std::string checkState(const Expectation& e, const PluginFrame& sample,
                       const std::vector<CallRecord>& calls) {
  // The state checks run in this order, and only the first mismatch is reported.
  if (e.modActive && sample.modActive != *e.modActive)
    return std::string("expected modActive ") + (*e.modActive ? "true" : "false") + ", got " +
           (sample.modActive ? "true" : "false");
  if (e.reserve && !inRange(sample.boostLevel, *e.reserve))
    return "expected reserve in " + formatRange(*e.reserve) + ", got " +
           fixedText(sample.boostLevel, 1);
  // sample.speed is empty when the player is on foot; this is tested before the range checks,
  // which dereference it.
  if ((e.speed || e.speedKmh) && !sample.speed)
    return "expected a speed in " + formatRange(e.speed ? *e.speed : *e.speedKmh) +
           (e.speed ? " m/s" : " km/h") + ", but the player is on foot";
  if (e.speed && !inRange(*sample.speed, *e.speed))
    return "expected speed in " + formatRange(*e.speed) + " m/s, got " +
           fixedText(*sample.speed, 2) + " m/s";
  // km/h ranges compare the speed in m/s times 3.6, so 20 m/s is taken as 72 km/h.
  if (e.speedKmh && !inRange(*sample.speed * 3.6f, *e.speedKmh))
    return "expected speed in " + formatRange(*e.speedKmh) + " km/h, got " +
           fixedText(*sample.speed * 3.6f, 1) + " km/h";
  for (const std::string& name : e.notCalled)
    if (calledIn(calls, name)) return "expected no call to " + name + ", but it was called";
  if (e.noStatus && !sample.statusText.empty())
    return "expected no status text, got " + quotedText(plainText(sample.statusText));
  return {};
}

} // namespace

// whenText, then ": " and the present checks joined by ", "; with no checks, only the time is
// returned.
std::string describeExpectation(const Expectation& e) {
  std::vector<std::string> checks;
  auto says = [&](bool present, std::string text) {
    if (present) checks.push_back(std::move(text));
  };
  says(e.modActive.has_value(),
       std::string("modActive ") + (e.modActive.value_or(false) ? "true" : "false"));
  // The value_or defaults only build text that says throws away when the check is absent.
  says(e.reserve.has_value(), "reserve in " + formatRange(e.reserve.value_or(std::pair{0.0, 0.0})));
  says(e.speed.has_value(),
       "speed in " + formatRange(e.speed.value_or(std::pair{0.0, 0.0})) + " m/s");
  says(e.speedKmh.has_value(),
       "speed in " + formatRange(e.speedKmh.value_or(std::pair{0.0, 0.0})) + " km/h");
  says(e.banner.has_value(), "banner " + quotedText(e.banner.value_or("")));
  says(e.status.has_value(), "status " + quotedText(e.status.value_or("")));
  says(e.noBanner, "no banner");
  says(e.noStatus, "no status text");
  for (const std::string& name : e.called)
    checks.push_back("called " + name);
  for (const std::string& name : e.notCalled)
    checks.push_back("not called " + name);
  says(e.count.has_value(),
       e.native + " called " + countText(e.count.value_or(std::pair{0.0, 0.0})) + " times");
  if (!e.args.empty()) {
    std::string args;
    for (const ArgumentCheck& arg : e.args)
      args += (args.empty() ? "" : ", ") + wantedText(arg);
    checks.push_back(e.native + " with (" + args + ")");
  }
  std::string text = whenText(e);
  for (std::size_t i = 0; i < checks.size(); ++i)
    text += (i ? ", " : ": ") + checks[i];
  return text;
}

ExpectationChecker::ExpectationChecker(const Scenario& scenario)
    : scenario_(scenario), progress_(scenario.expectations.size()) {
  for (std::size_t i = 0; i < progress_.size(); ++i) {
    const Expectation& e = scenario.expectations[i];
    Progress& p = progress_[i];
    p.firstFrame = scenario.frameAt(e.from);
    // lastFrame is never before firstFrame, so a span shorter than one frame is still checked on
    // one frame.
    p.lastFrame = e.to > e.from ? std::max(p.firstFrame, scenario.lastFrameBy(e.to)) : p.firstFrame;
    p.calledSeen.assign(e.called.size(), false);
  }
}

std::string ExpectationChecker::when(std::size_t index) const {
  return whenText(scenario_.expectations[index]);
}

void ExpectationChecker::fail(std::size_t index, const PluginFrame& sample,
                              const std::string& what) {
  Progress& p = progress_[index];
  if (p.failed) return; // the first fault of an expectation is the one worth reading
  p.failed = true;
  const Expectation& e = scenario_.expectations[index];
  const std::string frame = "(frame " + std::to_string(sample.frame) + ")";
  // A span names the time of its first fault, while a single moment names only its frame.
  const std::string where =
      e.to > e.from ? when(index) + ", first at " + formatSeconds(sample.time) + " s " + frame
                    : when(index) + " " + frame;
  failures_.push_back({e.line, where + ": " + what, index, sample.frame});
}

void ExpectationChecker::onFrame(const PluginFrame& sample, const World& world,
                                 const std::vector<CallRecord>& calls) {
  for (std::size_t i = 0; i < progress_.size(); ++i) {
    Progress& p = progress_[i];
    // A failure does not close the expectation, so banner, status and call tracking go on until
    // its last frame.
    if (p.closed || sample.frame < p.firstFrame || sample.frame > p.lastFrame) continue;
    const Expectation& e = scenario_.expectations[i];
    if (const std::string fault = checkState(e, sample, calls); !fault.empty())
      fail(i, sample, fault);
    if (e.banner)
      for (const std::string& post : world.frame.feedPosts) {
        // A post matches either as it is or after plainText. Each post that does not match is
        // remembered, even after a match has been seen.
        if (contains(post, *e.banner) || contains(plainText(post), *e.banner))
          p.bannerSeen = true;
        else
          remember(p.bannersShown, plainText(post));
      }
    // An empty status text is neither a match nor remembered.
    if (e.status && !sample.statusText.empty()) {
      if (contains(sample.statusText, *e.status))
        p.statusSeen = true;
      else
        remember(p.statusShown, sample.statusText);
    }
    // Any post during the span fails the check, and the message quotes the latest post.
    if (e.noBanner && !world.frame.feedPosts.empty())
      fail(i, sample,
           "expected no banner, got " + quotedText(plainText(world.frame.feedPosts.back())));
    for (std::size_t c = 0; c < e.called.size(); ++c)
      if (calledIn(calls, e.called[c])) p.calledSeen[c] = true;
    if (!e.native.empty())
      for (const CallRecord& call : calls) {
        if (call.native->name != e.native) continue;
        // Every call to the native in the span is counted, including calls whose arguments fail.
        ++p.calls;
        if (const std::string fault = checkArguments(e, call); !fault.empty())
          fail(i, sample, fault);
      }
    // Closing on the last frame judges the misses as soon as the span ends; if no frame with that
    // number comes, finish closes it instead.
    if (sample.frame == p.lastFrame) close(i);
  }
}

void ExpectationChecker::close(std::size_t index) {
  Progress& p = progress_[index];
  p.closed = true;
  if (p.failed) return;
  const Expectation& e = scenario_.expectations[index];
  std::string what;
  // Only the first missing item is reported, in this order: banner, status, count, a call for the
  // argument checks, then the called names.
  if (e.banner && !p.bannerSeen)
    what = "expected a banner containing " + quotedText(*e.banner) +
           "; posted: " + listOrNone(p.bannersShown);
  else if (e.status && !p.statusSeen)
    what = "expected the status text to show " + quotedText(*e.status) +
           "; shown: " + listOrNone(p.statusShown);
  else if (e.count && !inRange(static_cast<double>(p.calls), *e.count))
    what = "expected " + countText(*e.count) + " call" + (e.count->second == 1 ? "" : "s") +
           " to " + e.native + ", got " + std::to_string(p.calls);
  else if (!e.count && !e.args.empty() && p.calls == 0)
    what = "expected a call to " + e.native + ", but there was none";
  else
    for (std::size_t c = 0; c < e.called.size() && what.empty(); ++c)
      if (!p.calledSeen[c]) what = "expected a call to " + e.called[c] + ", but there was none";
  if (what.empty()) return;
  p.failed = true;
  // A miss is filed at the span's first frame.
  failures_.push_back({e.line, when(index) + ": " + what, index, p.firstFrame});
}

std::vector<bool> ExpectationChecker::held() const {
  std::vector<bool> held;
  for (const Progress& p : progress_)
    held.push_back(p.reached && !p.failed);
  return held;
}

std::vector<bool> ExpectationChecker::reached() const {
  std::vector<bool> reached;
  for (const Progress& p : progress_)
    reached.push_back(p.reached);
  return reached;
}

std::vector<ExpectationFailure> ExpectationChecker::finish(std::uint64_t framesRun) {
  for (std::size_t i = 0; i < progress_.size(); ++i) {
    Progress& p = progress_[i];
    if (p.closed) continue;
    // The run stopped short of the scenario before this span ended. The expectation counts as
    // reached only if it had already failed, so held() is false for it either way.
    if (framesRun < scenario_.frameCount() && p.lastFrame >= framesRun) {
      // Cut short inside or before its span: a fault seen stands, nothing else is known.
      p.closed = true;
      p.reached = p.failed;
    } else if (p.firstFrame < framesRun) {
      close(i);
    } else {
      // Its span never started, so it fails as unchecked at its first frame.
      p.closed = p.failed = true;
      failures_.push_back({scenario_.expectations[i].line,
                           when(i) + ": not checked, the run ended before it", i, p.firstFrame});
    }
  }
  // stable_sort keeps the order in which faults were found among expectations on the same line.
  std::stable_sort(
      failures_.begin(), failures_.end(),
      [](const ExpectationFailure& a, const ExpectationFailure& b) { return a.line < b.line; });
  return failures_;
}
