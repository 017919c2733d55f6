// sim/report/page.h - the report page: one self-contained HTML file made from a run's events
// file, with the page's script, styles, uPlot and the data inlined.
// Errors: a call that can fail returns false and sets its `error` to a message ready to print;
// a command returns its exit code (0, 1 a failed expectation, 2 bad input or a file not written).
#pragma once
#include <ostream>
#include <string>

#include "sim/core/user_path.h"

// Bytes of timeline lines a page keeps; the lines past them are counted, not shown.
constexpr std::size_t maxTimelineBytes = 2'000'000;

// Reads the events file (as run --events writes it) and writes the page as every output is
// written (sim/core/output_file.h). With `compare`, a second run's events file, the page shows
// both runs and where they first differ. False with "file:line: message", or why not written.
bool writeReportPage(const UserPath& events, const UserPath& page, std::string& error,
                     const UserPath& compare = {});

// quillon-sim report EVENTS.jsonl [OTHER.jsonl] -o FILE.html: 0, or 2 with the message on err.
int reportCommand(const UserPath& events, const UserPath& compare, const UserPath& page,
                  std::ostream& out, std::ostream& err);
