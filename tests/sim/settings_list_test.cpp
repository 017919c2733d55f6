// Wherever the docs and the sources count the settings in words ("the seven settings"), the count
// is the list's (settings/setting_list.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "settings/setting_list.h"

namespace fs = std::filesystem;

TEST(SettingsList, EveryCountInWordsIsTheLists) {
  const char* const words[] = {"zero",  "one",  "two",   "three",  "four",   "five",   "six",
                               "seven", "eight", "nine", "ten",    "eleven", "twelve", "thirteen",
                               "fourteen", "fifteen"};
  std::size_t count = 0;
#define QUILLON_COUNT_SETTING(key, field, Type, initial) ++count;
  QUILLON_SETTINGS(QUILLON_COUNT_SETTING)
#undef QUILLON_COUNT_SETTING
  ASSERT_LT(count, std::size(words));
  // "seven settings", "the seven keys", "seven values", "three of the seven reads"; "one
  // setting" speaks of a single one.
  const std::regex counted(
      R"(\b(two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen) (settings|keys|values|reads)\b)",
      std::regex::icase);
  const fs::path source = QUILLON_SOURCE_DIR;
  std::vector<fs::path> files = {source / "README.md"};
  for (const char* folder : {"docs", "settings", "sim", "packaging", "tests/reliability"})
    for (const auto& entry : fs::recursive_directory_iterator(source / folder))
      if (const std::string ext = entry.path().extension().string();
          entry.path().string().find("node_modules") == std::string::npos &&
          (ext == ".md" || ext == ".h" || ext == ".cpp" || ext == ".txt" || ext == ".ini"))
        files.push_back(entry.path());
  int seen = 0;
  for (const fs::path& file : files) {
    std::ifstream in(file);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      for (auto match = std::sregex_iterator(line.begin(), line.end(), counted);
           match != std::sregex_iterator(); ++match, ++seen) {
        std::string word = (*match)[1];
        for (char& c : word)
          c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(word, words[count]) << fs::relative(file, source).string() << ":" << number
                                      << ": " << line;
      }
    }
  }
  EXPECT_GT(seen, 5); // the search finds them at all
}
