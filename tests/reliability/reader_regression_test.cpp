// Reader inputs the fuzzers found wrong, kept as cases.
#include <gtest/gtest.h>

#include "platform/windows_calls.h"
#include "sim/core/temp_dir.h"

namespace {

std::string readK(const std::string& file) {
  TempDir folder(TempDir::StayOutside, "quillon-reader-regression");
  folder.write("regression.ini", file);
  char value[32];
  GetPrivateProfileStringA("S", "k", "dflt", value, sizeof value,
                           folder.file("regression.ini").c_str());
  return value;
}

} // namespace

// A malformed UTF-8 sequence is unknown characters, never the letter or NUL it would spell if
// read leniently: "F5" spelt with an overlong F must not name the F5 key. As Windows reads it
// (tests/profile-answers/windows.txt), a sequence stops at the byte that makes it malformed.
TEST(ReaderRegressionTest, MalformedUtf8IsUnknownCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"k=\xE0\x81\x86\x35", "??5"},     // overlong 'F' (E0 81 rules it out), then '5'
      {"k=a\xE0\x80\x80\x62", "a??b"},  // overlong NUL, then 'b'
      {"k=a\xC1\x81", "a??"},           // C1 starts nothing
      {"k=a\xED\xA0\x80", "a??"},       // a surrogate
      {"k=a\xF4\x90\x80\x80", "a???"}, // past U+10FFFF
      {"k=a\xF0\xA0\x80", "a?"},        // cut short: one unknown character
      {"k=a\xF0\x9F\x98\x80", "a??"},  // a real character past U+FFFF: two halves
  };
  for (const auto& [line, expected] : cases)
    EXPECT_EQ(readK(std::string("\xEF\xBB\xBF[S]\n") + line + "\n"), expected) << line;
}
