// sim/report/page_data.cpp - the report page's lines of the events file.
#include "sim/report/page_data.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <filesystem>
#include <sstream>

#include "sim/core/user_path.h"
#include "sim/scenario/run_writers.h"
#include "sim/scenario/json.h"
#include "sim/scenario/tracking.h"

namespace {

// An absent value becomes JSON null; otherwise the number as jsonFloat writes it.
std::string optionalFloat(const std::optional<float>& value) {
  return value ? jsonFloat(*value) : "null";
}

// N comes from the array's type, so every element of a fixed-size array is written,
// comma-separated inside brackets.
template <typename T, std::size_t N> void writeInts(std::ostream& out, const T (&values)[N]) {
  out << '[';
  for (std::size_t i = 0; i < N; ++i)
    out << (i ? "," : "") << values[i];
  out << ']';
}

// A zero usingVehicle never matches, so on foot this returns nullptr; if several vehicles share
// the handle, the last one wins.
const SimVehicle* usedVehicle(const World& world) {
  const SimVehicle* vehicle = nullptr;
  for (const SimVehicle& v : world.vehicles)
    if (v.handle == world.usingVehicle && world.usingVehicle) vehicle = &v;
  return vehicle;
}

// What most of the plug-in's refusals hang on, in words; empty while simply driving.
std::string vehicleState(const World& world) {
  const SimVehicle* vehicle = usedVehicle(world);
  // Death is checked before the vehicle, so a dead player still in a car reads "dead"; in the air
  // and off its wheels together make one state of their own.
  if (world.playerDead) return "dead";
  if (!vehicle) return "on foot";
  if (vehicle->inAir && !vehicle->onAllWheels) return "in the air, not on all wheels";
  if (vehicle->inAir) return "in the air";
  if (!vehicle->onAllWheels) return "not on all wheels";
  return "";
}

// vehicleKind, inAir and onAllWheels are written only while a vehicle is used, so a reader must
// treat them as optional; speed and gauge are null when the sample has none.
void writeState(std::ostream& out, const PluginFrame& s, const World& world) {
  const SimVehicle* vehicle = usedVehicle(world);
  out << "\"state\":{\"speed\":" << optionalFloat(s.speed) << ",\"reserve\":"
      << jsonFloat(s.boostLevel) << ",\"on\":" << jsonBool(s.modActive)
      << ",\"boostSteps\":" << s.boostSteps << ",\"gauge\":" << optionalFloat(s.gaugeFill)
      << ",\"status\":" << jsonString(s.statusText)
      << ",\"iniFound\":" << jsonBool(s.settingsFileFound)
      << ",\"iniRead\":" << jsonBool(s.settingsLoaded)
      << ",\"vehicle\":" << (vehicle ? jsonString(vehicle->name) : "null");
  if (vehicle)
    out << ",\"vehicleKind\":\"" << vehicleKindName(vehicle->kind)
        << "\",\"inAir\":" << jsonBool(vehicle->inAir)
        << ",\"onAllWheels\":" << jsonBool(vehicle->onAllWheels);
  out << ",\"dead\":" << jsonBool(world.playerDead) << ",\"throttle\":" << jsonBool(world.throttle)
      << ",\"brake\":" << jsonBool(world.brake) << ",\"controls\":[";
  for (std::size_t i = 0; i < world.controlsHeld.size(); ++i)
    out << (i ? "," : "") << world.controlsHeld[i];
  out << "],\"width\":" << world.screenWidth << ",\"height\":" << world.screenHeight << '}';
}

// What was drawn, as --snapshot draws it: rectangles, styled texts and feed posts.
void writeHud(std::ostream& out, const FrameOutput& drawn) {
  // Each rectangle is a positional array [x, y, width, height, red, green, blue, alpha], so the
  // reader goes by index; each text is an object with named members.
  out << "\"hud\":{\"rects\":[";
  for (std::size_t i = 0; i < drawn.rects.size(); ++i) {
    const DrawnRect& r = drawn.rects[i];
    out << (i ? "," : "") << '[' << jsonFloat(r.x) << ',' << jsonFloat(r.y) << ','
        << jsonFloat(r.width) << ',' << jsonFloat(r.height) << ',' << r.red << ',' << r.green
        << ',' << r.blue << ',' << r.alpha << ']';
  }
  out << "],\"texts\":[";
  for (std::size_t i = 0; i < drawn.texts.size(); ++i) {
    const DrawnText& t = drawn.texts[i];
    const TextStyle& s = t.style;
    out << (i ? "," : "") << "{\"text\":" << jsonString(t.text) << ",\"x\":" << jsonFloat(t.x)
        << ",\"y\":" << jsonFloat(t.y) << ",\"font\":" << s.font << ",\"scale\":["
        << jsonFloat(s.scaleX) << ',' << jsonFloat(s.scaleY) << "],\"colour\":[" << s.red << ','
        << s.green << ',' << s.blue << ',' << s.alpha << "],\"wrap\":[" << jsonFloat(s.wrapStart)
        << ',' << jsonFloat(s.wrapEnd) << "],\"centre\":" << jsonBool(s.centre)
        << ",\"shadow\":";
    writeInts(out, s.dropShadow);
    out << ",\"edge\":";
    writeInts(out, s.edge);
    out << '}';
  }
  out << "],\"feed\":[";
  for (std::size_t i = 0; i < drawn.feedPosts.size(); ++i)
    out << (i ? "," : "") << jsonString(drawn.feedPosts[i]);
  out << "]}";
}

// Each call is [name, args, result], with a fourth array of out values only when the call has any,
// so a reader must accept three or four elements.
void writeCalls(std::ostream& out, const std::vector<CallRecord>& calls) {
  out << "\"calls\":[";
  for (std::size_t i = 0; i < calls.size(); ++i) {
    out << (i ? ",[" : "[") << jsonString(calls[i].native->name) << ',';
    writeCallArgs(out, calls[i]);
    out << ',';
    writeCallResult(out, calls[i]);
    if (!calls[i].outs.empty()) {
      out << ",[";
      for (std::size_t o = 0; o < calls[i].outs.size(); ++o)
        out << (o ? "," : "") << calls[i].outs[o];
      out << ']';
    }
    out << ']';
  }
  out << ']';
}

// What a frame shows that does not drift from frame to frame: the switch and flags, the vehicle,
// the pedals and controls, the texts drawn (boost steps come and go within a boost: not here).
// Where it changes, something happened.
std::string steadyPart(const PluginFrame& s, const World& world) {
  // Only whether a speed exists is streamed, never its value, and reserve and gauge are left out,
  // so plain driving does not change the string; rectangles count only by number, while texts,
  // feed posts and held controls count by content.
  std::ostringstream out;
  out << s.modActive << s.settingsFileFound << s.settingsLoaded << s.speed.has_value() << world.usingVehicle << world.playerDead << world.throttle
      << world.brake << world.frame.rects.size() << '|' << s.statusText;
  for (int control : world.controlsHeld) out << ',' << control;
  for (const DrawnText& t : world.frame.texts) out << '|' << t.text;
  for (const std::string& post : world.frame.feedPosts) out << '|' << post;
  return std::move(out).str();
}

// A series bucket's range as [low, high, first, last].
std::string range(const PlotSummary::Range& r) {
  return '[' + jsonFloat(r.low) + ',' + jsonFloat(r.high) + ',' + jsonFloat(r.first) + ',' +
         jsonFloat(r.last) + ']';
}

} // namespace

// Two JSON members without enclosing braces: the caller wraps them, as onFrame does for the calls.
void writeFrameDetail(std::ostream& out, const PluginFrame& sample, const World& world) {
  writeState(out, sample, world);
  out << ',';
  writeHud(out, world.frame);
}

PageDataWriter::PageDataWriter(std::ostream& out, const Scenario& scenario,
                               std::size_t detailBudget)
    : out_(out), scenario_(scenario), series_(scenario), budget_(detailBudget) {
  out_ << "{\"kind\":\"scenario\",\"format\":1,\"name\":" << jsonString(scenario.name)
       << ",\"source\":" << jsonString(scenario.source)
       << ",\"description\":" << jsonString(scenario.description)
       << ",\"duration\":" << jsonNumber(scenario.duration)
       << ",\"frameMs\":" << jsonNumber(scenario.frameMs)
       << ",\"frames\":" << scenario.frameCount() << ",\"width\":" << scenario.screenWidth
       << ",\"height\":" << scenario.screenHeight << ",\"startTick\":" << scenario.startTick
       << ",\"ini\":" << (scenario.ini ? jsonString(*scenario.ini) : "null")
       // its name alone: where it lies differs between the builds, and between machines
       << ",\"iniFile\":"
       << (scenario.iniFile
               ? jsonString(utf8Text(utf8Path(*scenario.iniFile).filename()))
               : "null")
       << ",\"detailBudget\":" << budget_ << "}\n";
}

void PageDataWriter::trackVehicle(const PluginFrame& sample, const World& world) {
  // The span ends one frame after this sample: at time 2.0 with frameMs 50 it runs to 2.05, and a
  // following frame in the same state stretches that end instead of adding a span.
  const double next = sample.time + scenario_.frameMs / 1000.0;
  std::string state = vehicleState(world);
  if (vehicleSpans_.empty() || vehicleSpans_.back().state != state)
    vehicleSpans_.push_back({sample.time, next, std::move(state)});
  else
    vehicleSpans_.back().to = next;
}

void PageDataWriter::onFrame(const PluginFrame& sample, const World& world,
                             const std::vector<CallRecord>& calls) {
  // The series and vehicle spans see every frame; only the detail below is thinned.
  series_.onFrame(sample, world, calls);
  trackVehicle(sample, world);
  std::ostringstream body;
  writeFrameDetail(body, sample, world);
  body << ',';
  writeCalls(body, calls);
  std::string steady = steadyPart(sample, world);
  // The first frame never counts as a change, because there is nothing to compare it with.
  const bool changed = !kept_.empty() && steady != steady_;
  steady_ = std::move(steady);
  // A frame extends the newest run only if its number follows on and its body is identical: a run
  // with first 10 and repeat 3 covers frames 10 to 12, so frame 13 with the same body makes repeat
  // 4.
  if (!kept_.empty() && kept_.back().first + kept_.back().repeat == sample.frame &&
      body.view() == kept_.back().body) {
    ++kept_.back().repeat;
  } else {
    // The previous run is pinned before settleNewest, so the frame just before a change survives
    // settling even off the stride.
    if (changed) pin(kept_.back()); // the frame before the change
    settleNewest();
    kept_.push_back({sample.frame, 1, std::move(body).str(), false});
    bytes_ += kept_.back().body.size();
  }
  // pinAhead_ is cleared on every frame, so a line told ahead pins a frame only when it names the
  // very next frame run.
  if (changed || pinAhead_ == sample.frame) pin(kept_.back());
  pinAhead_.reset();
  // Thinning repeats until the detail fits. Pinned runs and the open newest run are never dropped,
  // so the cap on the stride ends the loop when those alone are over budget.
  while (bytes_ > budget_ && stride_ < (std::uint64_t{1} << 40))
    thin();
}

void PageDataWriter::onEntry(const TimelineEntry& entry) {
  series_.onEntry(entry);
  // The key the settings read name, from the timeline's line (as both builds write it).
  for (const auto& [name, value] : entry.fields)
    if (name == "settings")
      if (const auto settings = nlohmann::json::parse(value, nullptr, false);
          settings.is_object() && settings.contains("activationKey") &&
          settings["activationKey"].is_number_unsigned()) {
        const std::uint32_t key = settings["activationKey"];
        // emplace keeps the first name recorded for a key number.
        keyNames_.emplace(key, keyName(key));
      }
  // At or past the newest run's end means the frame has not run yet. Only one such frame is
  // remembered, and a later line replaces it.
  if (kept_.empty() || entry.frame >= kept_.back().first + kept_.back().repeat) {
    pinAhead_ = entry.frame; // an action, told before its frame runs
    return;
  }
  // Lines come for the frame just run, or (folded lines) for one before it.
  auto it = std::upper_bound(kept_.begin(), kept_.end(), entry.frame,
                             [](std::uint64_t frame, const Kept& k) { return frame < k.first; });
  // upper_bound finds the first run starting after the frame; the run before it is pinned only if
  // it covers the frame. A frame already dropped by settling or thinning lies in no run, so
  // nothing is pinned.
  if (it != kept_.begin() && entry.frame < std::prev(it)->first + std::prev(it)->repeat)
    pin(*std::prev(it));
}

// A run is kept if a line names it or it holds a frame on the stride.
bool PageDataWriter::keeps(const Kept& kept) const {
  // The first multiple of the stride at or after first must fall inside the run. With stride 4 and
  // first 5, repeat 2 covers 5 to 6 and misses 8, so the run is dropped; repeat 4 reaches 8, so it
  // is kept. With stride 1 every run is kept.
  return kept.pinned || (kept.first + stride_ - 1) / stride_ * stride_ < kept.first + kept.repeat;
}

void PageDataWriter::pin(Kept& kept) {
  // Pinning stops once pinned bytes would pass half the budget, leaving the other half for runs on
  // the stride; a run already pinned is not counted twice.
  if (kept.pinned || pinnedBytes_ + kept.body.size() > budget_ / 2) return;
  kept.pinned = true;
  pinnedBytes_ += kept.body.size();
}

// The newest run is over: it stays only if it is kept.
void PageDataWriter::settleNewest() {
  // Pinned runs and runs on the stride stay; otherwise the newest run's bytes leave the total with
  // it.
  if (kept_.empty() || keeps(kept_.back())) return;
  bytes_ -= kept_.back().body.size();
  kept_.pop_back();
}

// Twice the stride, and the runs it no longer keeps let go (the newest is still open).
void PageDataWriter::thin() {
  // The runs are compacted in place in frame order. The last one is always kept because its repeat
  // may still grow, and pinned runs survive, so pinnedBytes_ needs no change.
  stride_ *= 2;
  std::size_t to = 0;
  for (std::size_t from = 0; from < kept_.size(); ++from) {
    if (from + 1 < kept_.size() && !keeps(kept_[from])) {
      bytes_ -= kept_[from].body.size();
      continue;
    }
    if (to != from) kept_[to] = std::move(kept_[from]);
    ++to;
  }
  kept_.resize(to);
}

void PageDataWriter::finish(const RunResult& result, int exitCode) {
  // The final run is settled like any other before the frame lines are written; detailFrames
  // counts every frame the kept runs stand for.
  settleNewest();
  std::uint64_t detailFrames = 0;
  for (const Kept& k : kept_) {
    out_ << "{\"kind\":\"frame\",\"frame\":" << k.first << ",\"repeat\":" << k.repeat << ','
         << k.body << "}\n";
    detailFrames += k.repeat;
  }
  std::vector<Kept>().swap(kept_); // the page is made next: let the detail's memory go first
  const std::vector<PlotSummary::Bucket>& buckets = series_.buckets();
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    const PlotSummary::Bucket& b = buckets[i];
    out_ << "{\"kind\":\"series\",\"from\":" << jsonNumber(series_.bucketStart(i))
         << ",\"to\":" << jsonNumber(series_.bucketEnd(i)) << ",\"frames\":" << b.frames
         << ",\"speed\":" << (b.hasSpeed ? range(b.speed) : "null")
         << ",\"reserve\":" << range(b.reserve) << ",\"on\":" << jsonBool(b.on)
         << ",\"boosting\":" << jsonBool(b.boosting) << "}\n";
  }
  // Spans in the plain driving state (empty text) get no line.
  for (const VehicleSpan& span : vehicleSpans_)
    if (!span.state.empty())
      out_ << "{\"kind\":\"vehicle\",\"from\":" << jsonNumber(span.from) << ",\"to\":"
           << jsonNumber(span.to) << ",\"state\":" << jsonString(span.state) << "}\n";
  for (std::size_t i = 0; i < scenario_.expectations.size(); ++i) {
    const Expectation& e = scenario_.expectations[i];
    out_ << "{\"kind\":\"expect\",\"line\":" << e.line << ",\"from\":" << jsonNumber(e.from)
         << ",\"to\":" << jsonNumber(e.to) << ",\"text\":" << jsonString(describeExpectation(e))
         << ",\"held\":" << jsonBool(i < result.held.size() && result.held[i]);
    // An expectation not reached gets neither a held verdict nor a message.
    if (i < result.reached.size() && !result.reached[i]) {
      out_ << ",\"reached\":false}\n";
      continue; // neither held nor failed
    }
    for (const ExpectationFailure& failure : result.failures)
      if (failure.expectation == i) {
        out_ << ",\"message\":" << jsonString(failure.message)
             << ",\"failFrame\":" << failure.frame;
        break; // the first, as the run printed it
      }
    out_ << "}\n";
  }
  const RunSummary& s = result.summary;
  // The end line comes last: page.cpp's reader rejects a file without it, or with any line after
  // it.
  out_ << "{\"kind\":\"end\",\"frames\":" << s.frames << ",\"exit\":" << exitCode
       << ",\"pluginError\":" << jsonString(result.pluginError)
       << ",\"switchedOn\":" << s.switchedOn << ",\"switchedOff\":" << s.switchedOff
       << ",\"boostSteps\":" << s.boostSteps << ",\"topSpeed\":" << jsonFloat(s.topSpeed)
       << ",\"lowestReserve\":" << jsonFloat(s.lowestReserve) << ",\"detailEvery\":" << stride_
       << ",\"detailFrames\":" << detailFrames << ",\"keyNames\":{";
  // The map orders the activation keys by number, so the keyNames object lists them in ascending
  // order.
  for (auto it = keyNames_.begin(); it != keyNames_.end(); ++it)
    out_ << (it == keyNames_.begin() ? "\"" : ",\"") << it->first << "\":" << jsonString(it->second);
  out_ << "}}\n";
}
