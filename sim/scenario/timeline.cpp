// sim/scenario/timeline.cpp - turns frame records into a short story of what the plug-in did.
#include <algorithm>
#include <cmath>
#include <utility>

#include "settings/settings.h"
#include "sim/scenario/format.h"
#include "sim/scenario/json.h"
#include "sim/scenario/tracking.h"

namespace {

// In the order a reader cares about, not the file's; in words, not keys. Every setting of the
// list has its words and its place here, or this does not build.
std::string describeSettings(const Settings& s) {
  struct Words {
    Words(int place, std::string text) : place(place), text(std::move(text)) {}
    int place;
    std::string text;
  };
  const struct {
#define QUILLON_SETTING_WORDS(key, field, Type, initial) Words key;
    QUILLON_SETTINGS(QUILLON_SETTING_WORDS)
#undef QUILLON_SETTING_WORDS
  } words = {
      .activateKeyScript = {0, "key " + keyName(s.activationKey)},
      .infiniteNitro = {5, std::string("infinite reserve ") + onOffText(s.infiniteNitro)},
      .maxVel = {1, "maxVel " + generalText(s.maxVel) + " km/h"},
      .screenEffect = {3, std::string("screen effect ") + onOffText(s.screenEffect)},
      .soundEffect = {4, std::string("sound ") + onOffText(s.soundEffect)},
      .useWKey = {2, std::string(boostKeysText(s.useWKey)) + " to boost"},
      .allVehicles = {6, std::string("all vehicles ") + onOffText(s.allVehicles)},
  };
  std::vector<const Words*> said = {
#define QUILLON_SETTING_SAID(key, field, Type, initial) &words.key,
      QUILLON_SETTINGS(QUILLON_SETTING_SAID)
#undef QUILLON_SETTING_SAID
  };
  std::sort(said.begin(), said.end(), [](auto* a, auto* b) { return a->place < b->place; });
  std::string sentence;
  for (const Words* part : said)
    sentence += (sentence.empty() ? "" : ", ") + part->text;
  return sentence;
}

// The settings a frame's plug-in went by: its defaults before any frame was read.
const Settings& goneBy(const PluginFrame& frame) {
  static const Settings defaults{};
  return frame.settings ? *frame.settings : defaults;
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

bool answeredTrue(const CallRecord& call) { return fromSlot<bool>(call.result); }

// One trigger's part of the boost update: what it asked the game, and whether a step came.
struct TriggerPart {
  std::optional<bool> pressed;            // the pad's IS_CONTROL_PRESSED(0, 191)
  std::optional<bool> inAir, onAllWheels; // IS_ENTITY_IN_AIR, IS_VEHICLE_ON_ALL_WHEELS
  bool stepped = false;                   // SET_VEHICLE_FORWARD_SPEED
};

// The plug-in's boost update as one frame's native calls show it. It opens the frame's calls
// with PLAYER_PED_ID; each check before the triggers can end it on one answer; then it reads the
// speed, and the keyboard's part runs up to the pad's IS_CONTROL_PRESSED(0, 191), the pad's
// part after it (nothing later in the pass asks the air, the wheels or sets the speed).
struct UpdateSeen {
  bool ran = false;
  std::string stoppedEarly;   // the check before the triggers that ended it, in words
  std::optional<float> speed; // GET_ENTITY_SPEED's answer to it, m/s
  TriggerPart keys, pad;
};

std::string excludedKind(Native id) {
  switch (id) {
  case Native::IS_PED_IN_ANY_PLANE: return vehicleKindName(VehicleKind::Plane);
  case Native::IS_PED_IN_ANY_HELI: return vehicleKindName(VehicleKind::Heli);
  case Native::IS_PED_IN_ANY_BOAT: return vehicleKindName(VehicleKind::Boat);
  case Native::IS_PED_IN_ANY_TRAIN: return vehicleKindName(VehicleKind::Train);
  default: return {};
  }
}

UpdateSeen readUpdate(const std::vector<CallRecord>& calls, const PluginFrame& sample) {
  UpdateSeen seen;
  if (calls.empty() || calls[0].native->id != Native::PLAYER_PED_ID) return seen;
  seen.ran = true;
  std::size_t at = 1;
  const auto next = [&](Native id) -> const CallRecord* {
    return at < calls.size() && calls[at].native->id == id ? &calls[at++] : nullptr;
  };
  const auto stop = [&](std::string why) {
    seen.stoppedEarly = std::move(why);
    return seen;
  };
  const CallRecord* exists = next(Native::DOES_ENTITY_EXIST);
  if (!exists) return stop("switched off");
  if (!answeredTrue(*exists)) return stop("the player does not exist");
  const CallRecord* dead = next(Native::IS_PLAYER_DEAD);
  if (!dead || answeredTrue(*dead)) return stop("the player is dead");
  next(Native::GET_PLAYERS_LAST_VEHICLE);
  const CallRecord* inVehicle = next(Native::IS_PED_IN_VEHICLE);
  if (!inVehicle || !answeredTrue(*inVehicle))
    return stop(sample.speed ? "not in the vehicle it last drove" : "on foot");
  for (; at < calls.size() && !excludedKind(calls[at].native->id).empty(); ++at)
    if (answeredTrue(calls[at]))
      return stop("in a " + excludedKind(calls[at].native->id) + ", which allVehicles=0 leaves out");
  next(Native::GET_VEHICLE_PED_IS_USING);
  const CallRecord* speed = next(Native::GET_ENTITY_SPEED);
  if (!speed) return stop("its calls end before it reads the speed");
  seen.speed = fromSlot<float>(speed->result);
  TriggerPart* part = &seen.keys;
  for (; at < calls.size(); ++at) {
    const CallRecord& call = calls[at];
    switch (call.native->id) {
    case Native::IS_CONTROL_PRESSED:
      if (part == &seen.keys && fromSlot<std::int32_t>(call.args[1]) == 191) {
        part = &seen.pad;
        part->pressed = answeredTrue(call);
      }
      break;
    case Native::IS_ENTITY_IN_AIR: part->inAir = answeredTrue(call); break;
    case Native::IS_VEHICLE_ON_ALL_WHEELS: part->onAllWheels = answeredTrue(call); break;
    case Native::SET_VEHICLE_FORWARD_SPEED: part->stepped = true; break;
    default: break;
    }
  }
  return seen;
}

std::string maxVelText(float maxVel) { return "above maxVel (" + generalText(maxVel) + " km/h)"; }

// Where one trigger's part stopped, from the last check it asked: after the wheels only maxVel
// is left; when it asked nothing, the reserve and the speed it read, or (the keyboard) it did
// not take the keys as held.
std::string triggerStop(const TriggerPart& part, bool pad, float speed, float reserve,
                        const Settings& settings, bool& atMaxVel) {
  atMaxVel = false;
  if (pad && !part.pressed) return "the pad's A was not asked about";
  if (pad && !*part.pressed) return "the game says the pad's A is not pressed";
  if (part.inAir.value_or(false)) return "in the air";
  if (part.onAllWheels && !*part.onAllWheels) return "not on all wheels";
  if (part.onAllWheels) {
    atMaxVel = settings.maxVel < speed * 3.6f;
    if (atMaxVel) return maxVelText(settings.maxVel);
    return "no step though the game passed every check it asked (maxVel " +
           generalText(settings.maxVel) + " km/h, at " + formatKmh(speed) + " km/h)";
  }
  std::string facts;
  if (!(reserve > 1.0f)) facts = "reserve empty";
  if (!(speed > 1.0f)) facts += std::string(facts.empty() ? "" : " and ") + "standing still";
  if (!facts.empty()) return facts;
  return pad ? "no check after the pad's A was pressed"
             : std::string("the plug-in does not take ") + boostKeysText(settings.useWKey) +
                   " as held";
}

std::string triggersText(BoostInput input, const Settings& settings) {
  const std::string keys = boostKeysText(settings.useWKey);
  if (input.keys && input.pad) return keys + " and the pad's A";
  return input.keys ? keys : "the pad's A";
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
  line.fields.push_back({"frames", std::to_string(boost_.lastFrame - boost_.startFrame + 1)});
  add(std::move(line));
  // Frames at maxVel after the last step are a refusal of their own.
  if (boost_.atMaxVel.open) refusal_ = std::exchange(boost_.atMaxVel, {});
}

bool TimelineTracker::RefusalSpan::sameSpan(const FrameWhy& why) const {
  return open && loop == why.loop && input.keys == why.input.keys &&
         input.pad == why.input.pad && (loop != Loop::None || cause == why.cause);
}

void TimelineTracker::RefusalSpan::add(const FrameWhy& why, const PluginFrame& sample) {
  if (!sameSpan(why)) {
    *this = {true, why.loop, why.cause, {}, why.input, sample.time, sample.time, sample.frame,
             sample.frame};
  }
  lastTime = sample.time;
  lastFrame = sample.frame;
  if (loop != Loop::None && !why.cause.empty() &&
      std::find(causes.begin(), causes.end(), why.cause) == causes.end())
    causes.push_back(why.cause);
}

void TimelineTracker::closeRefusal() {
  if (!refusal_.open) return;
  refusal_.open = false;
  const double seconds = refusal_.lastTime - refusal_.start + scenario_.frameMs / 1000.0;
  std::string reason;
  std::string ran; // where the boost updates the loop let through stopped
  for (const std::string& cause : refusal_.causes)
    ran += (ran.empty() ? "" : " or ") + cause;
  switch (refusal_.loop) {
  case Loop::None: reason = refusal_.cause; break;
  case Loop::Banner:
    reason = "the banner is up: the plug-in's loop posts it for a second, and neither that loop "
             "nor the pass that ends it runs the boost update";
    break;
  case Loop::MissingFile:
    reason = "quillon.ini is missing: the plug-in's loop shows its message a second at a time "
             "and runs no boost update meanwhile" +
             (ran.empty() ? std::string() : "; the boost update it ran between refused: " + ran);
    break;
  case Loop::Other: reason = "the plug-in's pass ran no boost update"; break;
  }
  const Settings& settings = goneBy(previous_);
  TimelineEntry line = entry(refusal_.start, refusal_.startFrame, "refused",
                             "boost held (" + triggersText(refusal_.input, settings) +
                                 ") but refused for " + fixedText(seconds, 2) + " s: " + reason);
  line.fields = {{"reason", jsonString(reason)},
                 {"seconds", fixedText(seconds, 3)},
                 {"frames", std::to_string(refusal_.lastFrame - refusal_.startFrame + 1)},
                 {"keys", jsonBool(refusal_.input.keys)},
                 {"pad", jsonBool(refusal_.input.pad)}};
  add(std::move(line));
}

// Why a boost held in this frame, while the plug-in was on as it began, got no step: from the
// frame's calls (did the boost update run, which of its checks did it ask, what did the game
// answer) and the plug-in's globals (its reserve and settings as the frame began; whether its
// last look found quillon.ini).
TimelineTracker::FrameWhy TimelineTracker::explain(const PluginFrame& sample,
                                                   const std::vector<CallRecord>& calls,
                                                   BoostInput input) const {
  FrameWhy why;
  why.input = input;
  const UpdateSeen seen = readUpdate(calls, sample);
  const bool fileMissing = !previous_.settingsFileFound;
  if (!seen.ran) {
    const bool posting = std::any_of(calls.begin(), calls.end(), [](const CallRecord& call) {
      return call.native->id == Native::BEGIN_TEXT_COMMAND_THEFEED_POST;
    });
    // No call at all: the pass that ends a loop only looks for the file.
    if (posting || (calls.empty() && !previous_.banner.empty()))
      why.loop = Loop::Banner;
    else if (fileMissing)
      why.loop = Loop::MissingFile;
    else
      why.loop = Loop::Other;
    return why;
  }
  if (fileMissing) why.loop = Loop::MissingFile; // its message follows the update in this pass
  if (!seen.stoppedEarly.empty()) {
    why.cause = seen.stoppedEarly;
    return why;
  }
  const Settings& settings = goneBy(previous_);
  bool keysAtMaxVel = true, padAtMaxVel = true;
  const std::string keys =
      input.keys ? triggerStop(seen.keys, false, *seen.speed, previous_.boostLevel, settings,
                               keysAtMaxVel)
                 : "";
  const std::string pad =
      input.pad ? triggerStop(seen.pad, true, *seen.speed, previous_.boostLevel, settings,
                              padAtMaxVel)
                : "";
  why.atMaxVel = why.loop == Loop::None && keysAtMaxVel && padAtMaxVel;
  if (!input.pad || keys == pad)
    why.cause = keys;
  else if (!input.keys)
    why.cause = pad;
  else
    why.cause = std::string(boostKeysText(settings.useWKey)) + ": " + keys + "; the pad's A: " + pad;
  return why;
}

// Boost spans run from their first step to their last; frames between steps refused only for
// being above maxVel (the speed hovering at it) keep one span. Every other frame of a boost held
// while the plug-in is on and given no step is in one span of refusal.
void TimelineTracker::trackBoost(const PluginFrame& sample, const std::vector<CallRecord>& calls,
                                 BoostInput input) {
  const PluginFrame& before = havePrevious_ ? previous_ : sample;
  if (sample.boostSteps > 0) {
    if (boost_.open && boost_.atMaxVel.open) {
      boost_.framesAtMaxVel += boost_.atMaxVel.lastFrame - boost_.atMaxVel.startFrame + 1;
      boost_.atMaxVel = {};
    }
    if (!boost_.open) {
      closeRefusal();
      boost_ = {true,          sample.time, sample.time, sample.frame, sample.frame, 0,
                before.boostLevel, 0,       sample.speedAtStart, {},   0,            {}};
    }
    boost_.steps += sample.boostSteps;
    boost_.lastTime = sample.time;
    boost_.lastFrame = sample.frame;
    boost_.reserveAfter = sample.boostLevel;
    boost_.speedAfter = sample.speed;
    return;
  }
  if (!havePrevious_ || !wantsCalls(input)) {
    closeBoost();
    closeRefusal();
    return;
  }
  const FrameWhy why = explain(sample, calls, input);
  if (boost_.open) {
    if (why.atMaxVel && (!boost_.atMaxVel.open || boost_.atMaxVel.sameSpan(why))) {
      boost_.atMaxVel.add(why, sample);
      return;
    }
    closeBoost();
  }
  if (refusal_.open && !refusal_.sameSpan(why)) closeRefusal();
  refusal_.add(why, sample);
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

void TimelineTracker::onFrame(const PluginFrame& sample, const World& world,
                              const std::vector<CallRecord>& calls, BoostInput input) {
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

  trackBoost(sample, calls, input);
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
