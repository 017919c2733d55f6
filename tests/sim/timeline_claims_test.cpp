// Random 30-second drives from the sweep's generator, every claim the timeline makes about
// boosting checked against the run's own trace and CSV, read here on their own terms: each boost
// line's steps, span, reserves and speeds; each refusal's reason in every frame it covers; and
// every frame of a boost held while the plug-in is on and given no step, explained exactly once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/keys.h"
#include "sim/cli/report.h"
#include "sim/scenario_file/scenario_file.h"
#include "sim/sweep/generator.h"

namespace {

using nlohmann::json;

// Seeds 1 to 40 are each run once, and each drive is asked for 30 seconds of scenario from the
// generator.
constexpr int drives = 40;
constexpr double driveSeconds = 30.0;

// Column 2 is the speed, which is empty when there is none and then stays without a value; column
// 3 is the reserve, 4 is modActive as "1", 5 is steps, and 7 is the status, used only when the row
// has more than seven fields.
struct Row { // a CSV row
  std::optional<float> speed;
  float reserve = 0;
  bool modActive = false;
  int steps = 0;
  std::string status;
};

// One line of the JSON trace: the native's name, its arguments and what it returned.
struct Call {
  std::string native;
  json args, result;
};

// What one drive left: the frames, the calls of each, the timeline.
struct Drive {
  Scenario scenario;
  std::vector<Row> rows;
  // Indexed by the trace's frame number, and sized to the CSV's rows before the trace is read.
  std::vector<std::vector<Call>> calls; // by frame
  std::vector<json> events;
  // Later "ini" events that carry settings overwrite earlier ones, so this holds the last settings
  // read; it stays null if no such event came.
  json settings; // as the plug-in read them; null before
};

// Splits on commas outside quotes, and a doubled quote inside quotes yields one quote, so
// a,"b,""c""" gives a and b,"c". The list starts with one empty field, so an empty line gives one
// empty field.
std::vector<std::string> csvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"')
      fields.back() += line[++i];
    else if (c == '"')
      quoted = !quoted;
    else if (c == ',' && !quoted)
      fields.emplace_back();
    else
      fields.back() += c;
  }
  return fields;
}

// The scenario is parsed from the generator's text, run with the trace, CSV and events writers all
// observing, and then each output is read back line by line into the drive.
Drive run(std::uint64_t seed) {
  Drive d;
  d.scenario = parseScenario(randomScenario(seed, {.duration = driveSeconds}),
                             "seed" + std::to_string(seed) + ".toml");
  std::ostringstream trace, csv, events;
  TraceWriter traceWriter(trace);
  CsvWriter csvWriter(csv);
  EventsWriter eventsWriter(events);
  ObserverList observers;
  for (FrameObserver* observer : std::initializer_list<FrameObserver*>{&traceWriter, &csvWriter,
                                                                       &eventsWriter})
    observers.add(observer);
  const RunResult result =
      runScenario(d.scenario, {.pluginPath = QUILLON_PLUGIN_PATH, .observer = &observers});
  // Both error texts are joined, so this passes only when both are empty.
  EXPECT_EQ(result.setupError + result.pluginError, "") << seed;

  std::istringstream csvIn(csv.str());
  std::string line;
  std::getline(csvIn, line); // the heading
  while (std::getline(csvIn, line)) {
    const std::vector<std::string> f = csvFields(line);
    Row row;
    if (!f[2].empty()) row.speed = std::stof(f[2]);
    row.reserve = std::stof(f[3]);
    row.modActive = f[4] == "1";
    row.steps = std::stoi(f[5]);
    // A row without a status column gets an empty status.
    row.status = f.size() > 7 ? f[7] : "";
    d.rows.push_back(row);
  }
  d.calls.resize(d.rows.size());
  std::istringstream traceIn(trace.str());
  while (std::getline(traceIn, line)) {
    const json call = json::parse(line);
    // at() throws if the trace names a frame past the CSV's last row.
    d.calls.at(call["frame"].get<std::size_t>())
        .push_back({call["native"], call["args"], call["result"]});
  }
  std::istringstream eventsIn(events.str());
  while (std::getline(eventsIn, line)) {
    d.events.push_back(json::parse(line));
    if (d.events.back()["kind"] == "ini" && d.events.back().contains("settings"))
      d.settings = d.events.back()["settings"];
  }
  return d;
}

// Strings are parsed with stof, so "inf" gives infinity; any other value is read directly as a
// float.
float number(const json& value) { // "inf" and "nan" come as strings
  return value.is_string() ? std::stof(value.get<std::string>()) : value.get<float>();
}

// For example, fixed(1.5, 2) gives "1.50", as the timeline's texts print spans and reserves.
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Each frame's boost held, from the scenario's own events: Shift (and W by useWKey), the pad's 191.
struct Held {
  bool keys = false, pad = false;
};

// Replays the scenario's key and control events frame by frame, keeping the sets of keys and
// controls held down. It relies on the events being in time order, since each is applied once,
// when the loop first reaches its frame. Without settings, useWKey counts as on, so Shift alone is
// not held.
std::vector<Held> heldByFrame(const Drive& d) {
  const bool useW = d.settings.is_null() || d.settings["useWKey"].get<bool>();
  std::vector<Held> held(d.rows.size());
  std::set<std::uint32_t> keys;
  std::set<int> controls;
  std::size_t next = 0;
  for (std::size_t f = 0; f < held.size(); ++f) {
    for (; next < d.scenario.events.size() && d.scenario.frameAt(d.scenario.events[next].at) <= f;
         ++next) {
      const ScenarioEvent& e = d.scenario.events[next];
      // A tap holds a key for less than a frame, which these sets cannot show, so a tapped Shift
      // or W fails the test.
      for (std::uint32_t key : e.keysTapped)
        EXPECT_TRUE(key != keyShift && key != keyW) << "a tapped boost key is not followed here";
      keys.insert(e.keysDown.begin(), e.keysDown.end());
      for (std::uint32_t key : e.keysUp) keys.erase(key);
      controls.insert(e.controlsDown.begin(), e.controlsDown.end());
      for (int control : e.controlsUp) controls.erase(control);
    }
    // With useW, keys are held only while both Shift and W are down; the pad is held while control
    // 191 is down.
    held[f] = {keys.count(keyShift) && (!useW || keys.count(keyW)), controls.count(191) > 0};
  }
  return held;
}

// The frame's calls up to the pad's check (the keyboard's part) or after it (the pad's).
std::vector<Call> part(const std::vector<Call>& calls, bool pad) {
  std::vector<Call> out;
  bool afterPad = false;
  for (const Call& call : calls) {
    const bool padCheck = call.native == "IS_CONTROL_PRESSED" && call.args[1] == 191;
    if (padCheck && !afterPad) {
      afterPad = true;
      continue;
    }
    if (afterPad == pad) out.push_back(call);
  }
  return out;
}

// Points into calls, so the vector must outlive the result; nullptr when the native was not
// called.
const Call* first(const std::vector<Call>& calls, const std::string& native) {
  for (const Call& call : calls)
    if (call.native == native) return &call;
  return nullptr;
}

// False when the native was not called or returned something other than a boolean.
bool answered(const std::vector<Call>& calls, const std::string& native, bool answer) {
  const Call* call = first(calls, native);
  return call && call->result.is_boolean() && call->result.get<bool>() == answer;
}

// A frame whose boost update ran opens with PLAYER_PED_ID and then DOES_ENTITY_EXIST.
bool updateRan(const std::vector<Call>& calls) {
  return calls.size() > 1 && calls[0].native == "PLAYER_PED_ID" &&
         calls[1].native == "DOES_ENTITY_EXIST";
}

// %g drops trailing zeros: 300 gives "300" and 123.5 gives "123.5".
std::string settingText(const json& value) { // maxVel as the timeline writes it (%g)
  char text[64];
  std::snprintf(text, sizeof text, "%g", number(value));
  return text;
}

// Whether one stated cause, for one trigger (or both), holds in frame f by the trace and CSV.
bool causeHolds(const Drive& d, std::size_t f, const std::string& cause, bool keys, bool pad,
                std::string& why) {
  const std::vector<Call>& calls = d.calls[f];
  // why is set before any check, so a caller can report it whether or not the cause holds.
  why = "frame " + std::to_string(f) + ": \"" + cause + "\"";
  if (!updateRan(calls)) return false;
  const Call* speedCall = first(calls, "GET_ENTITY_SPEED");
  const float speed = speedCall ? speedCall->result.get<float>() : NAN;
  // The reserve the frame started with is the previous row's, so f must be at least 1, which
  // checkDrive ensures by rejecting spans that start at frame 0.
  const float reserve = d.rows[f - 1].reserve;
  // A forward speed set in this frame is a step, so no refusal cause can hold.
  if (first(calls, "SET_VEHICLE_FORWARD_SPEED")) return false;
  if (cause == "the player is dead") return answered(calls, "IS_PLAYER_DEAD", true);
  // On foot also needs the CSV row to have no speed.
  if (cause == "on foot") return answered(calls, "IS_PED_IN_VEHICLE", false) && !d.rows[f].speed;
  for (const char* kind : {"plane", "heli", "boat", "train"})
    if (cause == std::string("in a ") + kind + ", which allVehicles=0 leaves out") {
      // For example, "heli" becomes IS_PED_IN_ANY_HELI.
      std::string native = std::string("IS_PED_IN_ANY_") + kind;
      for (char& c : native) c = static_cast<char>(std::toupper(c));
      return answered(calls, native, true) && !d.settings["allVehicles"].get<bool>();
    }
  // Each held trigger's own part of the calls must show the cause, so with both held the cause
  // must hold for both.
  bool holds = true;
  for (bool isPad : {false, true}) {
    if (!(isPad ? pad : keys)) continue;
    const std::vector<Call> mine = part(calls, isPad);
    // For maxVel, substr(14) skips "above maxVel (" and stof reads the leading number, which must
    // equal the setting. The speed in m/s times 3.6 must also exceed it, so 85 m/s (306 km/h)
    // passes a maxVel of 300.
    if (cause == "in the air")
      holds = holds && answered(mine, "IS_ENTITY_IN_AIR", true);
    else if (cause == "not on all wheels")
      holds = holds && answered(mine, "IS_VEHICLE_ON_ALL_WHEELS", false);
    else if (cause.starts_with("above maxVel (") && cause.ends_with(" km/h)"))
      holds = holds && answered(mine, "IS_VEHICLE_ON_ALL_WHEELS", true) &&
              std::stof(cause.substr(14)) == number(d.settings["maxVel"]) &&
              number(d.settings["maxVel"]) < speed * 3.6f;
    else if (cause == "reserve empty")
      holds = holds && reserve <= 1.0f && !first(mine, "IS_ENTITY_IN_AIR");
    else if (cause == "standing still")
      holds = holds && speed <= 1.0f && !first(mine, "IS_ENTITY_IN_AIR");
    else if (cause == "reserve empty and standing still")
      holds = holds && reserve <= 1.0f && speed <= 1.0f && !first(mine, "IS_ENTITY_IN_AIR");
    else if (cause.starts_with("the plug-in does not take "))
      holds = holds && !isPad && reserve > 1.0f && speed > 1.0f && !first(mine, "IS_ENTITY_IN_AIR");
    else
      return false; // a reason this test does not know is not believed
  }
  // Any text not matched above returns false, so only known reasons are believed.
  return holds;
}

// A frame's stated reason: one cause, or "KEYS: x; the pad's A: y".
bool reasonHolds(const Drive& d, std::size_t f, const std::string& reason, bool keys, bool pad,
                 std::string& why) {
  // 15 is the length of "; the pad's A: ". The keys' cause lies between the first ": " and that
  // marker, and the pad's cause follows it.
  const std::size_t padAt = reason.find("; the pad's A: ");
  if (keys && pad && padAt != std::string::npos && reason.find(": ") < padAt) {
    // If the keys' cause fails, the pad's check is skipped, so why names the cause that failed.
    const std::string keysCause = reason.substr(reason.find(": ") + 2, padAt - reason.find(": ") - 2);
    return causeHolds(d, f, keysCause, true, false, why) &&
           causeHolds(d, f, reason.substr(padAt + 15), false, true, why);
  }
  return causeHolds(d, f, reason, keys, pad, why);
}

// Always gives at least one part: split("a or b", " or ") gives a and b, and text without the
// separator comes back whole.
std::vector<std::string> split(const std::string& text, const std::string& by) {
  std::vector<std::string> parts;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(by, from);
    parts.push_back(text.substr(from, at - from));
    if (at == std::string::npos) return parts;
    from = at + by.size();
  }
}

bool posts(const std::vector<Call>& calls) { return first(calls, "END_TEXT_COMMAND_THEFEED_POST_TICKER"); }
bool showsMissing(const Row& row) { return row.status.find("quillon.ini not found") != std::string::npos; }

// What the test found over all drives: the claims it checked and the faults in them.
struct Tally {
  std::map<std::string, int> claims; // by kind of claim, for the coverage the drives must reach
  std::vector<std::string> wrong, incomplete, unexplained;
};

// Every boost and refusal line is checked against the frames it spans, and covered counts how many
// lines claim each frame, so that every held, stepless frame is checked afterwards to be claimed
// exactly once.
void checkDrive(const Drive& d, std::uint64_t seed, Tally& tally) {
  const std::vector<Held> held = heldByFrame(d);
  const double frameSeconds = d.scenario.frameMs / 1000.0;
  std::vector<int> covered(d.rows.size(), 0);
  const std::string where = "seed " + std::to_string(seed) + ", ";
  auto wrong = [&](const json& event, const std::string& what) {
    tally.wrong.push_back(where + what + ": " + event.dump());
  };
  for (const json& e : d.events) {
    if (e["kind"] != "boost" && e["kind"] != "refused") continue;
    const std::size_t start = e["frame"];
    // The span in frames is derived from the seconds: 0.5 s at 1000/60 ms per frame rounds to 30
    // frames.
    const std::size_t frames = std::llround(e["seconds"].get<double>() / frameSeconds);
    if (e["frames"] != frames) wrong(e, "frames and seconds differ");
    // Start 0 is rejected because every later check reads the row before the span.
    if (frames == 0 || start == 0 || start + frames > d.rows.size()) {
      wrong(e, "span out of the run");
      continue;
    }
    if (std::abs(e["seconds"].get<double>() - frames * frameSeconds) > 0.0006)
      wrong(e, "seconds not a whole number of frames");
    const std::size_t last = start + frames - 1;
    if (e["kind"] == "boost") {
      ++tally.claims["boost"];
      int steps = 0;
      std::uint64_t atMaxVel = 0;
      // Step frames are summed. Each stepless frame inside a boost must be held above maxVel with
      // the mod active in the frame before, and it counts toward atMaxVel even when this check
      // fails.
      for (std::size_t f = start; f <= last; ++f) {
        steps += d.rows[f].steps;
        if (d.rows[f].steps) {
          ++covered[f];
          continue;
        }
        std::string why;
        if (!reasonHolds(d, f, "above maxVel (" + settingText(d.settings["maxVel"]) + " km/h)",
                         held[f].keys, held[f].pad, why) ||
            !(held[f].keys || held[f].pad) || !d.rows[f - 1].modActive)
          wrong(e, "a frame without a step not held above maxVel, " + why);
        ++atMaxVel;
        ++covered[f];
      }
      if (atMaxVel) ++tally.claims["held at maxVel"];
      // The span must start and end on steps, and the frames just outside it must have none, so
      // each boost line covers a whole run of steps.
      if (!d.rows[start].steps || !d.rows[last].steps) wrong(e, "the span does not end on steps");
      if (d.rows[start - 1].steps || (last + 1 < d.rows.size() && d.rows[last + 1].steps))
        wrong(e, "steps next to the span left out");
      if (e["steps"] != steps) wrong(e, "steps: the CSV has " + std::to_string(steps));
      // A line without framesAtMaxVel counts as 0.
      if (e.value("framesAtMaxVel", std::uint64_t{0}) != atMaxVel)
        wrong(e, "frames at maxVel: " + std::to_string(atMaxVel));
      if (number(e["reserveBefore"]) != d.rows[start - 1].reserve) wrong(e, "reserve before");
      if (number(e["reserveAfter"]) != d.rows[last].reserve) wrong(e, "reserve after");
      if (e["usedUp"] != (d.rows[last].reserve <= 1.0f)) wrong(e, "used up");
      // The speed before is the first speed read in the span's first frame, not the previous row's
      // speed.
      const Call* speedRead = first(d.calls[start], "GET_ENTITY_SPEED");
      if (!speedRead || number(e["speedBefore"]) != speedRead->result.get<float>())
        wrong(e, "speed before");
      if (!d.rows[last].speed || number(e["speedAfter"]) != *d.rows[last].speed)
        wrong(e, "speed after");
      const std::string text = e["text"];
      // For example: "boosting for 0.50 s: 30 steps, reserve 100.0 -> 70.0, ".
      const std::string said = "boosting for " + fixed(frames * frameSeconds, 2) + " s: " +
                               std::to_string(steps) + (steps == 1 ? " step" : " steps") +
                               ", reserve " + fixed(d.rows[start - 1].reserve, 1) + " -> " +
                               fixed(d.rows[last].reserve, 1) + ", ";
      if (!text.starts_with(said)) wrong(e, "text, not \"" + said + "\"");
      // The maxVel phrase must appear exactly when at least one frame of the boost was held at
      // maxVel.
      if ((text.find("held at maxVel in " + std::to_string(atMaxVel) + " frames between") !=
           std::string::npos) != (atMaxVel > 0))
        wrong(e, "text on maxVel");
      continue;
    }
    // refused
    const std::string reason = e["reason"];
    const bool keys = e["keys"], pad = e["pad"];
    // Both wordings are accepted, since the keys are named Shift+W or just Shift depending on
    // useWKey.
    if (e["text"] != "boost held (" +
                         std::string(keys && pad ? "Shift+W and the pad's A"
                                     : keys      ? "Shift+W"
                                                 : "the pad's A") +
                         ") but refused for " + fixed(frames * frameSeconds, 2) + " s: " + reason &&
        e["text"] != "boost held (" +
                         std::string(keys && pad ? "Shift and the pad's A"
                                     : keys      ? "Shift"
                                                 : "the pad's A") +
                         ") but refused for " + fixed(frames * frameSeconds, 2) + " s: " + reason)
      wrong(e, "text");
    const bool banner = reason.starts_with("the banner is up:");
    const bool missing = reason.starts_with("quillon.ini is missing:");
    const std::string ranAt = "; the boost update it ran between refused: ";
    // Only a missing-file reason that also states the update's refusals gets causes, split on " or
    // ".
    const std::vector<std::string> causes =
        missing && reason.find(ranAt) != std::string::npos
            ? split(reason.substr(reason.find(ranAt) + ranAt.size()), " or ")
            : std::vector<std::string>{};
    std::set<std::string> causesSeen;
    // Other reasons are counted by the text before " (", so "above maxVel (300 km/h)" counts as
    // "refused: above maxVel".
    ++tally.claims[banner    ? "refused: banner"
                   : missing ? "refused: missing file"
                             : "refused: " + reason.substr(0, reason.find(" ("))];
    if (!causes.empty()) ++tally.claims["refused: missing file, with the update's causes"];
    if (pad) ++tally.claims["refused: pad"];
    for (std::size_t f = start; f <= last; ++f) {
      ++covered[f];
      // Each refused frame must be held by exactly the triggers the line names, with the mod
      // active before it and no step.
      if (held[f].keys != keys || held[f].pad != pad || !d.rows[f - 1].modActive ||
          d.rows[f].steps) {
        wrong(e, "frame " + std::to_string(f) + " is not a held frame without a step");
        continue;
      }
      const std::vector<Call>& calls = d.calls[f];
      const bool idle = calls.empty();
      std::string why;
      if (banner) {
        // A banner frame either posts the ticker without running the update, or makes no calls
        // right after a frame that posted.
        if (!(posts(calls) && !updateRan(calls)) && !(idle && posts(d.calls[f - 1])))
          wrong(e, "frame " + std::to_string(f) + " neither posts the banner nor ends it");
      } else if (missing) {
        // When the update ran in a missing-file frame, one of the named causes must hold;
        // otherwise the line is counted as incomplete, not wrong.
        if (updateRan(calls)) {
          const auto cause = std::find_if(causes.begin(), causes.end(), [&](const std::string& c) {
            return reasonHolds(d, f, c, keys, pad, why);
          });
          if (cause == causes.end())
            tally.incomplete.push_back(where + "frame " + std::to_string(f) +
                                       ": the update ran and stopped for a cause not named: " +
                                       e.dump());
          else
            causesSeen.insert(*cause);
        }
        // An idle frame may instead follow a row that showed the message.
        if (!showsMissing(d.rows[f]) && !(idle && showsMissing(d.rows[f - 1])))
          wrong(e, "frame " + std::to_string(f) + " does not show the missing file's message");
      } else if (!reasonHolds(d, f, reason, keys, pad, why)) {
        wrong(e, why + " does not hold");
      }
    }
    // Every named cause must hold in at least one of the line's frames.
    for (const std::string& cause : causes)
      if (!causesSeen.count(cause)) wrong(e, "\"" + cause + "\" holds in none of its frames");
  }
  // Starts at 1 because a held frame is judged by the previous row's modActive.
  for (std::size_t f = 1; f < d.rows.size(); ++f) {
    const bool heldFrame =
        (held[f].keys || held[f].pad) && d.rows[f - 1].modActive && !d.rows[f].steps;
    if (heldFrame && covered[f] == 0)
      tally.unexplained.push_back(where + "frame " + std::to_string(f));
    else if (covered[f] > 1)
      tally.wrong.push_back(where + "frame " + std::to_string(f) + " claimed " +
                            std::to_string(covered[f]) + " times");
    if (d.rows[f].steps) ++tally.claims["step frames"];
  }
}

TEST(TimelineClaims, HoldOnRandomDrivesAgainstTheTraceAndTheCsv) {
  Tally tally;
  std::set<std::string> frameRates;
  for (std::uint64_t seed = 1; seed <= drives; ++seed) {
    const Drive d = run(seed);
    // Under 20 ms per frame counts as fast: 60 fps is about 16.7 ms.
    frameRates.insert(d.scenario.frameMs < 20 ? "fast" : "slow");
    checkDrive(d, seed, tally);
  }
  auto list = [](const std::vector<std::string>& faults) {
    std::string all;
    // At most 20 faults are printed for each list.
    for (std::size_t i = 0; i < faults.size() && i < 20; ++i) all += faults[i] + "\n";
    return all;
  };
  EXPECT_EQ(tally.wrong.size(), 0u) << list(tally.wrong);
  EXPECT_EQ(tally.incomplete.size(), 0u) << list(tally.incomplete);
  EXPECT_EQ(tally.unexplained.size(), 0u) << list(tally.unexplained);
  // The drives reach what the claims are about: both kinds of frame rate, boosts, maxVel
  // between steps and without any, the banner, the missing file with the update's own refusals,
  // the pad.
  for (const auto& [claim, count] : tally.claims) std::printf("%s: %d\n", claim.c_str(), count);
  EXPECT_EQ(frameRates.size(), 2u);
  for (const char* claim : {"boost", "held at maxVel", "refused: above maxVel", "refused: banner",
                            "refused: missing file, with the update's causes", "refused: pad",
                            "refused: reserve empty", "refused: in the air"})
    EXPECT_GT(tally.claims[claim], 0) << claim;
}

} // namespace
