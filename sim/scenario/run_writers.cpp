// sim/scenario/run_writers.cpp - the JSON-lines trace and events, the CSV table.
#include "sim/scenario/run_writers.h"

#include <algorithm>

#include "host/slots.h"
#include "sim/scenario/format.h"
#include "sim/scenario/json.h"

namespace {

// Always wraps the text in double quotes and doubles each quote inside it, so commas and quotes
// stay in one CSV cell: say "hi" becomes "say ""hi""".
void writeCsvText(std::ostream& out, const std::string& text) {
  out << '"';
  for (char c : text)
    out << (c == '"' ? "\"\"" : std::string(1, c));
  out << '"';
}

} // namespace

// Walks the native's argument type letters, one per slot; the 'f', 's' and 'p' slots are read by
// their letter, and any other letter is read as a 32-bit integer.
void writeCallArgs(std::ostream& out, const CallRecord& call) {
  const NativeInfo& native = *call.native;
  out << '[';
  std::size_t text = 0;
  for (int i = 0; i < native.argCount(); ++i) {
    if (i) out << ',';
    switch (native.args[i]) {
    case 'f':
      out << floatText(fromSlot<float>(call.args[i]));
      break;
    case 's':
      // The texts vector is read in order, one entry for each non-null string argument: a null
      // slot writes null and takes no text, so the index only moves on a non-null string.
      out << (call.args[i] ? jsonString(call.texts[text++]) : "null");
      break;
    case 'p':
      out << "null";
      break; // an address: it differs from run to run, its value is in outs
    default:
      out << fromSlot<std::int32_t>(call.args[i]);
    }
  }
  out << ']';
}

void writeCallResult(std::ostream& out, const CallRecord& call) {
  // The result letter picks the reading of the slot; 'i', 'b' and 'f' are decoded, and any other
  // letter is written as null.
  switch (call.native->result) {
  case 'i':
    out << fromSlot<std::int32_t>(call.result);
    break;
  case 'b':
    out << (fromSlot<bool>(call.result) ? "true" : "false");
    break;
  case 'f':
    out << floatText(fromSlot<float>(call.result));
    break;
  default:
    out << "null";
  }
}

void writeCallJson(std::ostream& out, const CallRecord& call) {
  out << "{\"frame\":" << call.frame << ",\"tick\":" << call.tick << ",\"native\":\""
      << call.native->name << "\",\"hash\":\"" << hexHash(call.native->hash) << "\",\"args\":";
  writeCallArgs(out, call);
  out << ",\"result\":";
  writeCallResult(out, call);
  // The outs key is written only when the call has outs, each element streamed as it stands.
  if (!call.outs.empty()) {
    out << ",\"outs\":[";
    for (std::size_t i = 0; i < call.outs.size(); ++i)
      out << (i ? "," : "") << call.outs[i];
    out << ']';
  }
  out << "}\n";
}

void TraceWriter::onFrame(const PluginFrame& sample, const World&,
                          const std::vector<CallRecord>& calls) {
  // The frame's time must lie within from and to, both inclusive; an unset bound does not limit
  // that side.
  if ((filter_.from && sample.time < *filter_.from) || (filter_.to && sample.time > *filter_.to))
    return;
  // Names are matched exactly against the filter; an empty list keeps every call of the frame.
  for (const CallRecord& call : calls)
    if (filter_.natives.empty() || std::find(filter_.natives.begin(), filter_.natives.end(),
                                             call.native->name) != filter_.natives.end())
      writeCallJson(out_, call);
}

CsvWriter::CsvWriter(std::ostream& out) : out_(out) {
  // The header is written once, by the constructor, so it comes before every row.
  out_ << "frame,tick,speed,boostLevel,modActive,boostSteps,gaugeFill,statusText\n";
}

void CsvWriter::onFrame(const PluginFrame& s, const World&, const std::vector<CallRecord>&) {
  // An absent speed or gauge fill leaves its cell empty, and modActive is written as 1 or 0.
  out_ << s.frame << ',' << s.tick << ',' << (s.speed ? floatText(*s.speed) : "") << ','
       << floatText(s.boostLevel) << ',' << (s.modActive ? 1 : 0) << ',' << s.boostSteps << ','
       << (s.gaugeFill ? floatText(*s.gaugeFill) : "") << ',';
  // An empty status leaves the last cell empty rather than writing an empty quoted string.
  if (!s.statusText.empty()) writeCsvText(out_, s.statusText);
  out_ << '\n';
}

void EventsWriter::onEntry(const TimelineEntry& entry) {
  out_ << "{\"time\":" << fixedText(entry.time, 3) << ",\"frame\":" << entry.frame
       << ",\"kind\":" << jsonString(entry.kind) << ",\"text\":" << jsonString(entry.text);
  // Field values are streamed without quoting because each one is already JSON text; only the name
  // goes through jsonString.
  for (const auto& [name, value] : entry.fields)
    out_ << ',' << jsonString(name) << ':' << value;
  out_ << "}\n";
}
