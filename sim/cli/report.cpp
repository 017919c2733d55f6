// sim/cli/report.cpp - timeline and summary text, the JSON-lines trace and the CSV table.
#include "sim/cli/report.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "sim/scenario/tracking.h"

std::string floatText(float value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

namespace {

void writeJsonString(std::ostream& out, const std::string& text) {
  out << '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\')
      out << '\\' << c;
    else if (c == '\n')
      out << "\\n";
    else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out << escaped;
    } else
      out << c;
  }
  out << '"';
}

void writeCsvText(std::ostream& out, const std::string& text) {
  out << '"';
  for (char c : text)
    out << (c == '"' ? "\"\"" : std::string(1, c));
  out << '"';
}

std::int32_t slotInt(std::uint64_t slot) { return static_cast<std::int32_t>(slot & 0xFFFFFFFFu); }
float slotFloat(std::uint64_t slot) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(slot));
}

} // namespace

void writeCallJson(std::ostream& out, const CallRecord& call) {
  const NativeInfo& native = *call.native;
  out << "{\"frame\":" << call.frame << ",\"tick\":" << call.tick << ",\"native\":\"" << native.name
      << "\",\"hash\":\"" << hexHash(native.hash) << "\",\"args\":[";
  std::size_t text = 0;
  for (int i = 0; i < native.argCount(); ++i) {
    if (i) out << ',';
    switch (native.args[i]) {
    case 'f':
      out << floatText(slotFloat(call.args[i]));
      break;
    case 's':
      if (call.args[i])
        writeJsonString(out, call.texts[text++]);
      else
        out << "null";
      break;
    case 'p':
      out << "null";
      break; // an address: it differs from run to run, its value is in outs
    default:
      out << slotInt(call.args[i]);
    }
  }
  out << "],\"result\":";
  switch (native.result) {
  case 'i':
    out << slotInt(call.result);
    break;
  case 'b':
    out << (slotInt(call.result) ? "true" : "false");
    break;
  case 'f':
    out << floatText(slotFloat(call.result));
    break;
  default:
    out << "null";
  }
  if (!call.outs.empty()) {
    out << ",\"outs\":[";
    for (std::size_t i = 0; i < call.outs.size(); ++i)
      out << (i ? "," : "") << call.outs[i];
    out << ']';
  }
  out << "}\n";
}

void TraceWriter::onFrame(const FrameSample&, const World&, const std::vector<CallRecord>& calls) {
  for (const CallRecord& call : calls)
    writeCallJson(out_, call);
}

void writeCsv(std::ostream& out, const std::vector<FrameSample>& samples) {
  out << "frame,tick,speed,boostLevel,modActive,boostSteps,gaugeFill,statusText\n";
  for (const FrameSample& s : samples) {
    out << s.frame << ',' << s.tick << ',' << (s.speed ? floatText(*s.speed) : "") << ','
        << floatText(s.boostLevel) << ',' << (s.modActive ? 1 : 0) << ',' << s.boostSteps << ','
        << (s.gaugeFill ? floatText(*s.gaugeFill) : "") << ',';
    if (!s.statusText.empty()) writeCsvText(out, s.statusText);
    out << '\n';
  }
}

void printReport(std::ostream& out, const Scenario& scenario, const RunResult& result, bool quiet) {
  if (!quiet) {
    if (!scenario.description.empty()) out << scenario.name << ": " << scenario.description << "\n";
    out << "   time  what happened  (> marks what the player or the world did)\n";
    for (const TimelineEntry& entry : result.timeline) {
      char time[16];
      std::snprintf(time, sizeof time, "%7.3f", entry.time);
      out << time << "  " << (entry.playerAction ? "> " : "") << entry.text << "\n";
    }
  }
  if (!result.pluginError.empty()) out << "plug-in error " << result.pluginError << "\n";
  for (const ExpectationFailure& failure : result.failures)
    out << "FAILED " << scenario.source << ":" << failure.line << ": " << failure.message << "\n";

  const RunSummary& s = result.summary;
  const int failed = static_cast<int>(result.failures.size());
  char held[64] = "no expectations";
  if (s.expectations)
    std::snprintf(held, sizeof held, "%d of %d expectation%s held", s.expectations - failed,
                  s.expectations, s.expectations == 1 ? "" : "s");
  char line[320];
  std::snprintf(line, sizeof line,
                "%s: %s, %s (%.2f s in %llu frames; switched on %dx, off %dx; %d boost step%s; top "
                "speed %s km/h; lowest reserve %.1f)",
                scenario.name.c_str(), failed || !result.pluginError.empty() ? "FAILED" : "ok",
                held, scenario.timeOf(s.frames), static_cast<unsigned long long>(s.frames),
                s.switchedOn, s.switchedOff, s.boostSteps, s.boostSteps == 1 ? "" : "s",
                formatKmh(s.topSpeed).c_str(), s.lowestReserve);
  out << line << "\n";
}
