// sim/report/report_command.cpp - `quillon-sim report EVENTS.jsonl -o FILE.html`.
#include "sim/core/output_file.h"
#include "sim/scenario_file/run_setup.h"
#include "sim/report/page.h"

int reportCommand(const UserPath& events, const UserPath& compare, const UserPath& page,
                  std::ostream& out, std::ostream& err) {
  std::string error;
  OutputPlan plan;
  plan.reads("the events file", events);
  if (!compare.empty()) plan.reads("the events file", compare);
  plan.writes("-o", page);
  // Both the output check and the plan check run before anything is written; either failure prints
  // the message with the program's prefix and exits 2.
  if (!checkOutput("-o", page, error) || !plan.check(error)) {
    err << "quillon-sim: " << error << "\n";
    return 2;
  }
  if (!writeReportPage(events, page, error, compare)) {
    // This message is already "file:line: message", so no prefix is added; exit 2 as for bad
    // input.
    err << error << "\n"; // file:line: message, as for a bad scenario
    return 2;
  }
  out << "report: " << page.typed() << "\n";
  return 0;
}
