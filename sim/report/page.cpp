// sim/report/page.cpp - reads an events file strictly and writes the report page from it.
#include "sim/report/page.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "sim/core/output_file.h"
#include "sim/report/page_data.h"

namespace {

#include "reportCss.inc"
#include "reportHtml.inc"
#include "hudJs.inc"
#include "reportJs.inc"
#include "uplotCss.inc"
#include "uplotJs.inc"

using nlohmann::json;

bool isNumber(const json& object, const char* key) {
  return object.contains(key) && object[key].is_number();
}

// What is wrong with one line of an events file; empty when nothing is.
std::string lineProblem(const json& line, std::size_t number) {
  if (!line.is_object() || !line.contains("kind") || !line["kind"].is_string())
    return "not an events line: a JSON object with a \"kind\" is expected";
  const std::string kind = line["kind"];
  if (number == 1)
    return kind == "scenario" && line.value("format", 0) == 1
               ? ""
               : "not a quillon-sim events file of this version: it starts with the scenario's "
                 "heading (quillon-sim run --events writes one)";
  if (kind == "frame")
    return isNumber(line, "frame") && isNumber(line, "repeat") && line.contains("state") &&
                   line.contains("hud") && line.contains("calls") && line["calls"].is_array()
               ? ""
               : "a frame line needs frame, repeat, state, hud and calls";
  if (kind == "series")
    return isNumber(line, "from") && isNumber(line, "to") ? "" : "a series line needs from and to";
  if (kind == "expect")
    return isNumber(line, "line") && isNumber(line, "from") && isNumber(line, "to") &&
                   line.contains("held") && line["held"].is_boolean()
               ? ""
               : "an expect line needs line, from, to and held";
  if (kind == "end") return isNumber(line, "frames") ? "" : "the end line needs frames";
  if (kind == "vehicle")
    return isNumber(line, "from") && isNumber(line, "to") && line.contains("state") &&
                   line["state"].is_string()
               ? ""
               : "a vehicle line needs from, to and state";
  if (kind == "scenario") return "a second scenario heading: one run per events file";
  // Any other kind is a timeline line, as the timeline grows new kinds.
  return isNumber(line, "time") && isNumber(line, "frame") && line.contains("text") &&
                 line["text"].is_string()
             ? ""
             : "unknown kind \"" + kind + "\" (a timeline line has time, frame and text)";
}

// What a page keeps of the lines, written as they are read; what was left out is counted.
struct PageData {
  std::ostream& out;
  bool first = true;
  std::size_t timelineBytes = 0, frameBytes = 0;
  std::uint64_t timelineLeftOut = 0, framesLeftOut = 0;
};

// Inside a <script> element the HTML parser looks for "</script", and after "<!--" for
// "<script" too, whatever JSON means: every '<' goes as JSON's \u003c, which reads back the same.
// U+2028 and U+2029 end a line in older scripts' strings: written as escapes too. Only a JSON
// string holds any of these, where the escapes mean the same characters.
void writeForScript(std::ostream& out, const std::string& text) {
  std::size_t from = 0;
  auto put = [&](std::size_t at, std::size_t length, const char* escape) {
    out.write(text.data() + from, static_cast<std::streamsize>(at - from)) << escape;
    from = at + length;
  };
  for (std::size_t at = 0; at < text.size(); ++at)
    if (text[at] == '<')
      put(at, 1, "\\u003c");
    else if (text[at] == '\xE2' && text.compare(at, 3, "\xE2\x80\xA8") == 0)
      put(at, 3, "\\u2028");
    else if (text[at] == '\xE2' && text.compare(at, 3, "\xE2\x80\xA9") == 0)
      put(at, 3, "\\u2029");
  out.write(text.data() + from, static_cast<std::streamsize>(text.size() - from));
}

void keep(PageData& data, const std::string& kind, const std::string& text) {
  const bool timeline = kind != "scenario" && kind != "frame" && kind != "series" &&
                        kind != "expect" && kind != "end" && kind != "vehicle";
  std::size_t& bytes = timeline ? data.timelineBytes : data.frameBytes;
  const std::size_t budget = timeline ? maxTimelineBytes : kind == "frame" ? maxFrameDetailBytes : 0;
  if (budget && bytes + text.size() > budget) {
    ++(timeline ? data.timelineLeftOut : data.framesLeftOut);
    return;
  }
  if (budget) bytes += text.size();
  data.out << (data.first ? "\n" : ",\n");
  data.first = false;
  writeForScript(data.out, text);
}

// The file's name as typed, without its folder: the same on both builds, whatever the machine.
std::string fileName(const std::string& typed) {
  const std::size_t slash = typed.find_last_of("/\\");
  return slash == std::string::npos ? typed : typed.substr(slash + 1);
}

// The data object, its lines streamed from the events file: {"lines":[...],"...LeftOut":N}.
bool writeData(const UserPath& file, std::ostream& out, std::string& error) {
  const std::string& path = file.typed(); // as messages name it
  std::ifstream in(file.file(), std::ios::binary);
  if (!in) {
    error = path + ": cannot read the events file";
    return false;
  }
  PageData data{out};
  out << "{\"lines\":[";
  std::string text;
  std::size_t number = 0;
  bool ended = false;
  auto fail = [&](const std::string& problem) {
    error = path + ":" + std::to_string(number) + ": " + problem;
    return false;
  };
  while (std::getline(in, text)) {
    ++number;
    if (in.eof()) return fail("the line is cut short: the file ends inside it");
    if (ended) return fail("a line after the run's closing line");
    json line;
    try {
      line = json::parse(text);
    } catch (const json::parse_error& e) {
      return fail("not JSON (at byte " + std::to_string(e.byte) + " of the line)");
    }
    if (const std::string problem = lineProblem(line, number); !problem.empty())
      return fail(problem);
    ended = line["kind"] == "end";
    keep(data, line["kind"], text);
  }
  if (number == 0) return fail("empty: not an events file");
  if (!ended)
    return fail("the file ends before the run's closing line: cut short, or still being written");
  out << "\n],\"timelineLeftOut\":" << data.timelineLeftOut
      << ",\"framesLeftOut\":" << data.framesLeftOut << ",\"file\":";
  writeForScript(out, nlohmann::json(fileName(path)).dump());
  out << '}';
  return true;
}

// The template with each @@NAME@@ replaced by what it names; false when the data cannot be read.
bool writePage(std::ostream& out, const UserPath& events, const UserPath& compare,
               std::string& error) {
  const std::string_view page = reportHtml;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = page.find("@@", at);
    if (open == std::string_view::npos) break;
    const std::size_t close = page.find("@@", open + 2);
    out << page.substr(at, open - at);
    const std::string_view name = page.substr(open + 2, close - open - 2);
    if (name == "UPLOT_CSS") out << uplotCss;
    else if (name == "REPORT_CSS") out << reportCss;
    else if (name == "UPLOT_JS") out << uplotJs;
    else if (name == "HUD_JS") out << hudJs;
    else if (name == "REPORT_JS") out << reportJs;
    else if (name == "DATA" && !writeData(events, out, error)) return false;
    else if (name == "COMPARE" && compare.empty()) out << "null";
    else if (name == "COMPARE" && !writeData(compare, out, error)) return false;
    at = close + 2;
  }
  out << page.substr(at);
  return true;
}

} // namespace

bool writeReportPage(const UserPath& events, const UserPath& page, std::string& error,
                     const UserPath& compare) {
  // Whole or not at all, as every output is written; a page whose events cannot be read is
  // never put in place.
  OutputFile out;
  return out.open(page, error) && writePage(out.stream(), events, compare, error) &&
         out.commit(error);
}
