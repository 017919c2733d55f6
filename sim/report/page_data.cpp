// sim/report/page_data.cpp - the report page's lines of the events file.
#include "sim/report/page_data.h"

#include <filesystem>
#include <sstream>

#include "sim/cli/report.h"
#include "sim/scenario/json.h"
#include "sim/scenario/tracking.h"

namespace {

std::string optionalFloat(const std::optional<float>& value) {
  return value ? jsonFloat(*value) : "null";
}

template <typename T, std::size_t N> void writeInts(std::ostream& out, const T (&values)[N]) {
  out << '[';
  for (std::size_t i = 0; i < N; ++i)
    out << (i ? "," : "") << values[i];
  out << ']';
}

void writeState(std::ostream& out, const PluginFrame& s, const World& world) {
  const SimVehicle* vehicle = nullptr;
  for (const SimVehicle& v : world.vehicles)
    if (v.handle == world.usingVehicle && world.usingVehicle) vehicle = &v;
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

std::string range(const PlotSummary::Range& r) {
  return '[' + jsonFloat(r.low) + ',' + jsonFloat(r.high) + ',' + jsonFloat(r.first) + ',' +
         jsonFloat(r.last) + ']';
}

} // namespace

PageDataWriter::PageDataWriter(std::ostream& out, const Scenario& scenario)
    : out_(out), scenario_(scenario), series_(scenario) {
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
               ? jsonString(std::filesystem::path(*scenario.iniFile).filename().string())
               : "null")
       << ",\"detailBudget\":" << maxFrameDetailBytes << "}\n";
}

void PageDataWriter::onFrame(const PluginFrame& sample, const World& world,
                             const std::vector<CallRecord>& calls) {
  series_.onFrame(sample, world, calls);
  if (detailCut_) return;
  std::ostringstream body;
  writeState(body, sample, world);
  body << ',';
  writeHud(body, world.frame);
  body << ',';
  writeCalls(body, calls);
  if (repeat_ && body.view() == body_) {
    ++repeat_;
    return;
  }
  flushFrames();
  if (detailBytes_ + body.view().size() > maxFrameDetailBytes) {
    detailCut_ = sample.frame;
    return;
  }
  body_ = std::move(body).str();
  first_ = sample.frame;
  repeat_ = 1;
}

void PageDataWriter::flushFrames() {
  if (!repeat_) return;
  const std::string head =
      "{\"kind\":\"frame\",\"frame\":" + std::to_string(first_) +
      ",\"repeat\":" + std::to_string(repeat_) + ',';
  out_ << head << body_ << "}\n";
  detailBytes_ += head.size() + body_.size() + 2;
  repeat_ = 0;
}

void PageDataWriter::finish(const RunResult& result) {
  flushFrames();
  const std::vector<PlotSummary::Bucket>& buckets = series_.buckets();
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    const PlotSummary::Bucket& b = buckets[i];
    out_ << "{\"kind\":\"series\",\"from\":" << jsonNumber(series_.bucketStart(i))
         << ",\"to\":" << jsonNumber(series_.bucketEnd(i)) << ",\"frames\":" << b.frames
         << ",\"speed\":" << (b.hasSpeed ? range(b.speed) : "null")
         << ",\"reserve\":" << range(b.reserve) << ",\"on\":" << jsonBool(b.on)
         << ",\"boosting\":" << jsonBool(b.boosting) << "}\n";
  }
  for (std::size_t i = 0; i < scenario_.expectations.size(); ++i) {
    const Expectation& e = scenario_.expectations[i];
    out_ << "{\"kind\":\"expect\",\"line\":" << e.line << ",\"from\":" << jsonNumber(e.from)
         << ",\"to\":" << jsonNumber(e.to) << ",\"text\":" << jsonString(describeExpectation(e))
         << ",\"held\":" << jsonBool(i < result.held.size() && result.held[i]);
    for (const ExpectationFailure& failure : result.failures)
      if (failure.expectation == i) {
        out_ << ",\"message\":" << jsonString(failure.message);
        break; // the first, as the run printed it
      }
    out_ << "}\n";
  }
  const RunSummary& s = result.summary;
  out_ << "{\"kind\":\"end\",\"frames\":" << s.frames << ",\"exit\":" << result.exitCode()
       << ",\"pluginError\":" << jsonString(result.pluginError)
       << ",\"switchedOn\":" << s.switchedOn << ",\"switchedOff\":" << s.switchedOff
       << ",\"boostSteps\":" << s.boostSteps << ",\"topSpeed\":" << jsonFloat(s.topSpeed)
       << ",\"lowestReserve\":" << jsonFloat(s.lowestReserve) << ",\"detailCut\":"
       << (detailCut_ ? std::to_string(*detailCut_) : "null") << "}\n";
}
