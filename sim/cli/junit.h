// sim/cli/junit.h - JUnit XML for CI systems: a test suite per scenario file, a test case per
// expectation.
// Errors: a call that can fail returns false and sets its `error` to a message ready to print;
// a command returns its exit code (0, 1 a failed expectation, 2 bad input or a file not written).
#pragma once
#include <ostream>
#include <string>
#include <vector>

struct JUnitCase {
  std::string name;
  int line = 0;
  std::string failure; // empty when it held
  std::string skipped; // why it did not run; empty when it ran
};

struct JUnitSuite {
  std::string name, file;
  std::string error; // the scenario could not be loaded or run: one erroring case
  std::vector<JUnitCase> cases;
};

void writeJUnit(std::ostream& out, const std::vector<JUnitSuite>& suites);
