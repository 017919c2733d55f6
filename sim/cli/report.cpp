// sim/cli/report.cpp - the timeline and summary as text.
#include "sim/cli/report.h"

#include "sim/scenario/format.h"

void printHeading(std::ostream& out, const Scenario& scenario) {
  // The name and description line appears only when the scenario has a description. The column
  // heading is always written before any timeline entry.
  if (!scenario.description.empty()) out << scenario.name << ": " << scenario.description << "\n";
  out << "   time  what happened  (> marks what the player or the world did)\n";
}

void TimelinePrinter::onEntry(const TimelineEntry& entry) {
  // The time, padded to seven characters, lines up under the seven-character "   time" of the
  // heading. Player or world actions get a "> " prefix.
  out_ << padLeft(fixedText(entry.time, 3), 7) << "  " << (entry.playerAction ? "> " : "")
       << entry.text << "\n"
       << std::flush; // a line as it happens, into a pipe or a CI log too
}

void printOutcome(std::ostream& out, const Scenario& scenario, const RunResult& result,
                  bool interrupted) {
  if (!result.pluginError.empty()) out << "plug-in error " << result.pluginError << "\n";
  // Each failure is printed before the summary line, with the scenario's source and the
  // expectation's line number.
  for (const ExpectationFailure& failure : result.failures)
    out << "FAILED " << scenario.source << ":" << failure.line << ": " << failure.message << "\n";

  const RunSummary& s = result.summary;
  const int failed = static_cast<int>(result.failures.size());
  const auto held = std::count(result.held.begin(), result.held.end(), true);
  // For example, held {true,false,true} and reached {true,true,false} with three expectations give
  // "2 of 3 expectations held, 1 not reached".
  const auto notReached = std::count(result.reached.begin(), result.reached.end(), false);
  std::string verdict = "no expectations";
  if (s.expectations)
    verdict = std::to_string(held) + " of " + std::to_string(s.expectations) + " expectation" +
              (s.expectations == 1 ? "" : "s") + " held" +
              (notReached ? ", " + std::to_string(notReached) + " not reached" : "");
  // A failure or plug-in error reads FAILED even if the run was interrupted. Only a run without
  // either says "interrupted" instead of "ok".
  out << scenario.name << ": "
      << (failed || !result.pluginError.empty() ? "FAILED"
          : interrupted                         ? "interrupted"
                                                : "ok")
      << ", " << verdict << " (" << fixedText(scenario.timeOf(s.frames), 2) << " s in " << s.frames
      << " frames; switched on " << s.switchedOn << "x, off " << s.switchedOff << "x; "
      << s.boostSteps << " boost step" << (s.boostSteps == 1 ? "" : "s") << "; top speed "
      << formatKmh(s.topSpeed) << " km/h; lowest reserve " << fixedText(s.lowestReserve, 1)
      << ")\n";
}
