// The Linux build's C runtime calls against what the DLL's runtime (msvcrt) does.
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "platform/c_runtime.h"
#include "sim/core/temp_dir.h"
#include "tests/atof/corpus_line.h"

namespace {

std::uint64_t atofBits(const std::string& text) {
  return std::bit_cast<std::uint64_t>(crtAtof(text.c_str()));
}

constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

// Every string of the corpus, answered by the DLL's runtime under Wine (tests/atof/msvcrt.txt,
// checked against Wine again by the windows preset's wine_atof).
TEST(CRuntimeTest, AtofReadsEveryCorpusStringAsTheDllDoes) {
  std::ifstream in(QUILLON_ATOF_CORPUS, std::ios::binary);
  ASSERT_TRUE(in) << QUILLON_ATOF_CORPUS;
  int strings = 0, differences = 0;
  for (std::string line; std::getline(in, line);) {
    const auto string = atofCorpus::parsed(line);
    if (!string) continue;
    ++strings;
    ASSERT_TRUE(string->bits) << "no answer on the line " << line;
    if (atofBits(string->text) != *string->bits && ++differences <= 10)
      ADD_FAILURE() << "corpus: " << line
                    << "\nours:   " << atofCorpus::written(string->text, atofBits(string->text));
  }
  EXPECT_GT(strings, 3000);
  EXPECT_EQ(differences, 0);
}

// What msvcrt reads where glibc reads otherwise, and the cases maxVel most often meets.
TEST(CRuntimeTest, AtofGrammar) {
  const std::pair<const char*, double> cases[] = {
      {"300", 300.0},
      {"250km/h", 250.0},
      {" \t\n\v\f\r42", 42.0},
      {"1,5", 1.0},
      {"0x1A", 0.0},
      {"0x1p3", 0.0},
      {"inf", 0.0},
      {"-infinity", 0.0},
      {"nan", 0.0},
      {"NAN(1)", 0.0},
      {"1d2", 100.0},
      {"1D-1", 0.1},
      {"2e", 2.0},
      {"2e+", 2.0},
      {"2E+2", 200.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"-", 0.0},
      {".", 0.0},
      {"- 5", 0.0},
      {"\xA0"
       "5",
       0.0},
      {"\x1A"
       "5",
       0.0},
      {"1e309", infinity},
      {"-1e309", -infinity},
      {"1e-400", 0.0},
      {"", 0.0},
      {"4.9e-324", std::numeric_limits<double>::denorm_min()},
      {"1.5e3.7", 1500.0},
      {"9007199254740993", 9007199254740992.0},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(atofBits(text), std::bit_cast<std::uint64_t>(expected)) << '"' << text << '"';
  EXPECT_EQ(atofBits("-0"), std::bit_cast<std::uint64_t>(-0.0));
  EXPECT_EQ(atofBits("-0x10"), std::bit_cast<std::uint64_t>(-0.0)); // "-0", then a letter
}

TEST(CRuntimeTest, FopenRefusesADirectoryAsWindowsDoes) {
  const TempDir folder(TempDir::StayOutside, "quillon-c-runtime");
  const std::filesystem::path dir = folder.path();
  std::filesystem::create_directories(dir / "folder");
  std::ofstream(dir / "file") << "x";
  // The plug-in asks every pass: a refused directory must not keep a descriptor each time.
  const auto openDescriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
  };
  const auto before = openDescriptors();
  for (int pass = 0; pass < 100; ++pass) {
    errno = 0;
    EXPECT_EQ(crtFopen((dir / "folder").c_str(), "r"), nullptr);
    EXPECT_EQ(errno, EACCES);
  }
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(crtFopen((dir / "absent").c_str(), "r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  std::FILE* file = crtFopen((dir / "file").c_str(), "r");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::fgetc(file), 'x');
  EXPECT_EQ(crtFclose(file), 0);
}
