// sim/cli/junit.cpp - writes the JUnit XML that CI systems read.
#include "sim/cli/junit.h"

#include <algorithm>

#include "sim/scenario/xml_text.h"

namespace {

std::size_t failures(const JUnitSuite& suite) {
  return static_cast<std::size_t>(
      std::count_if(suite.cases.begin(), suite.cases.end(),
                    [](const JUnitCase& c) { return !c.failure.empty(); }));
}

// Counts cases that carry a skip reason; the suite writes a skipped attribute only when this is
// nonzero.
std::size_t skipped(const JUnitSuite& suite) {
  return static_cast<std::size_t>(
      std::count_if(suite.cases.begin(), suite.cases.end(),
                    [](const JUnitCase& c) { return !c.skipped.empty(); }));
}

// A suite that could not run counts its error as one extra test, so zero cases with an error give
// tests="1" errors="1".
std::size_t tests(const JUnitSuite& suite) { return suite.cases.size() + !suite.error.empty(); }

void writeSuite(std::ostream& out, const JUnitSuite& suite) {
  out << "  <testsuite name=\"" << xmlText(suite.name) << "\" file=\"" << xmlText(suite.file)
      << "\" tests=\"" << tests(suite) << "\" failures=\"" << failures(suite) << "\" errors=\""
      << !suite.error.empty() << "\""
      << (skipped(suite) ? " skipped=\"" + std::to_string(skipped(suite)) + "\"" : "") << ">\n";
  const std::string where =
      " classname=\"" + xmlText(suite.name) + "\" file=\"" + xmlText(suite.file) + "\"";
  // The load or run error is written as a single case named "run" that carries an error element.
  if (!suite.error.empty())
    out << "    <testcase name=\"run\"" << where << ">\n      <error message=\""
        << xmlText(suite.error) << "\"/>\n    </testcase>\n";
  for (const JUnitCase& c : suite.cases) {
    out << "    <testcase name=\"" << xmlText(c.name) << "\"" << where << " line=\"" << c.line
        << "\"";
    // A case that held is written as a self-closing element with no child.
    if (c.failure.empty() && c.skipped.empty()) {
      out << "/>\n";
      continue;
    }
    // When a case has both a skip reason and a failure, the skip reason is written.
    out << ">\n      <" << (c.skipped.empty() ? "failure" : "skipped") << " message=\""
        << xmlText(c.skipped.empty() ? c.failure : c.skipped) << "\"/>\n    </testcase>\n";
  }
  out << "  </testsuite>\n";
}

} // namespace

void writeJUnit(std::ostream& out, const std::vector<JUnitSuite>& suites) {
  // The totals are summed before anything is written, since the root element carries them as
  // attributes.
  std::size_t allTests = 0, allFailures = 0, allErrors = 0;
  for (const JUnitSuite& suite : suites) {
    allTests += tests(suite);
    allFailures += failures(suite);
    allErrors += !suite.error.empty();
  }
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"quillon-sim\" tests=\""
      << allTests << "\" failures=\"" << allFailures << "\" errors=\"" << allErrors << "\">\n";
  for (const JUnitSuite& suite : suites)
    writeSuite(out, suite);
  out << "</testsuites>\n";
}
