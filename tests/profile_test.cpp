// The Linux GetPrivateProfileStringA: one row per reading rule.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/profile.h"
#include "platform/windows_calls.h"
#include "sim/core/temp_dir.h"
#include "tests/profile-answers/answer_line.h"

namespace {

struct Lookup {
  const char* name;
  std::string file; // contents of the ini file
  const char* section;
  const char* key;
  const char* expected;
};

std::string read(const std::string& path, const char* section, const char* key,
                 const char* fallback = "dflt", std::uint32_t size = 64,
                 std::uint32_t* returned = nullptr) {
  char buffer[128];
  std::memset(buffer, 'X', sizeof buffer);
  const std::uint32_t n =
      GetPrivateProfileStringA(section, key, fallback, buffer, size, path.c_str());
  if (returned) *returned = n;
  EXPECT_EQ(n, std::strlen(buffer)) << "return value is the length copied";
  return buffer;
}

// ASCII text as UTF-16, little-endian, after its byte-order mark.
std::string utf16(std::string_view text) {
  std::string out = "\xFF\xFE";
  for (char c : text)
    out += {c, '\0'};
  return out;
}

class ProfileTest : public ::testing::Test {
protected:
  TempDir temp{TempDir::StayOutside, "quillon-profile"};
  const std::filesystem::path& dir = temp.path();
  std::string write(const std::string& contents) {
    temp.write("test.ini", contents);
    return temp.file("test.ini").string();
  }
};

} // namespace

TEST_F(ProfileTest, ReadingRules) {
  const Lookup cases[] = {
      {"plain", "[S]\nk=v\n", "S", "k", "v"},
      {"section name any case", "[configuration]\nk=v\n", "CONFIGURATION", "k", "v"},
      {"key name any case", "[S]\nMaxVel=250\n", "S", "maxvel", "250"},
      {"blanks trimmed", "  [ S ]  \n  k  =  a b  \t\n", "S", "k", "a b"},
      {"double quotes", "[S]\nk=\"1\"\n", "S", "k", "1"},
      {"single quotes", "[S]\nk= 'x y' \n", "S", "k", "x y"},
      {"unmatched quote stays", "[S]\nk=\"1\n", "S", "k", "\"1"},
      {"mixed quotes stay", "[S]\nk=\"1'\n", "S", "k", "\"1'"},
      {"semicolon line is a comment", "[S]\n;k=1\nk=2\n", "S", "k", "2"},
      {"hash line is not a comment", "[S]\n#k=1\n", "S", "#k", "1"},
      {"inline semicolon is part of the value", "[S]\nk=1 ; on\n", "S", "k", "1 ; on"},
      {"first key wins", "[S]\nk=1\nk=2\n", "S", "k", "1"},
      {"second section of the same name unread", "[S]\na=1\n[T]\n[S]\nk=2\n", "S", "k", "dflt"},
      {"keys before any section are outside it", "k=1\n[S]\n", "S", "k", "dflt"},
      {"line without equals has no value", "[S]\nk\n", "S", "k", "dflt"},
      {"empty value", "[S]\nk=\n", "S", "k", ""},
      {"CRLF", "[S]\r\nk=v\r\nj=w\r\n", "S", "j", "w"},
      {"lone CR", "[S]\rk=v\rj=w\r", "S", "j", "w"},
      {"byte-order mark skipped", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
      {"missing section", "[T]\nk=v\n", "S", "k", "dflt"},
      {"missing key", "[S]\nj=v\n", "S", "k", "dflt"},
      {"equals in the value", "[S]\nk=a=b\n", "S", "k", "a=b"},
      {"section of another name ends ours", "[S]\n[T]\nk=v\n", "S", "k", "dflt"},
      {"asked names lose their blanks", "[S]\nk=v\n", " S\t", " k ", "v"},
      {"a semicolon line is a key of its own", "[S]\n;k=1\n", "S", ";k", "1"},
      {"keys before any section are in the nameless one", "k=1\n[S]\n", "", "k", "1"},
      {"Ctrl-Z is a blank", "[S]\nk=1\x1A\n", "S", "k", "1"},
      {"a NUL ends a section name", std::string("[T\0X]\nt=1\n", 11), "T", "t", "1"},
      {"a NUL ends a key name", std::string("[S]\nn\0ame=3\n", 12), "S", "n", "3"},
      {"a key without '=' hides a later one", "[S]\nk\nk=1\n", "S", "k", "dflt"},
      {"UTF-16 with its byte-order mark", utf16("[S]\r\nk=v\r\n"), "S", "k", "v"},
      // Windows reads whatever lies past the file for the missing half (seen to differ from run
      // to run); here a half unit is no character, and nothing past the file is read.
      {"an odd last byte of UTF-16 is dropped", utf16("[S]\r\nk=1") + "2", "S", "k", "1"},
      {"UTF-8 letters read as Windows-1252", "\xEF\xBB\xBF[S]\nk=caf\xC3\xA9 \xE2\x82\xAC\n", "S",
       "k", "caf\xE9 \x80"},
      {"only ASCII letters match without case", "[S]\n\xC9T\xC9=1\n", "S", "\xE9t\xE9", "dflt"},
      {"UTF-16LE letters past ASCII", utf16("[S]\nk=") + std::string("\xE9\0\xAC\x20", 4), "S",
       "k", "\xE9\x80"},
      {"UTF-16BE letters past ASCII",
       std::string("\xFE\xFF\0[\0S\0]\0\n\0k\0=\0\xE9\x20\xAC", 18), "S", "k", "\xE9\x80"},
      {"U+10FFFF, the last character there is, is two halves",
       "\xEF\xBB\xBF[S]\nk=\xF4\x8F\xBF\xBF\n", "S", "k", "??"},
      {"a NUL in UTF-8 ends the value", std::string("\xEF\xBB\xBF[S]\nk=ab\0cd\n", 15), "S", "k",
       "ab"},
      {"two quotes are an empty value", "[S]\nk=\"\"\n", "S", "k", ""},
      {"a ']' in a key line makes no section", "[S]\nx]=1\nk=v\n", "S", "k", "v"},
      {"a '[' line without ']' is a key line", "[S]\n[T\nk=v\n", "S", "k", "v"},
      {"a line of blanks is no nameless key", "[S]\n \n=v\n", "S", "", "v"}, // as Wine
  };
  for (const Lookup& c : cases)
    EXPECT_EQ(read(write(c.file), c.section, c.key), c.expected) << c.name;
}

// Every byte Windows-1252 gives a character past ASCII, that character written in UTF-8 or UTF-16
// (by iconv's table, not ours), reads back as the byte; the five bytes the code page leaves
// unassigned stand for themselves, as Windows maps them.
TEST_F(ProfileTest, UnicodeFilesReadBackAsWindows1252Bytes) {
  const auto converted = [](const char* to, const char* from, std::string text) {
    iconv_t convert = iconv_open(to, from);
    std::string out(4 * text.size() + 4, '\0');
    char* in = text.data();
    char* at = out.data();
    std::size_t inLeft = text.size(), outLeft = out.size();
    const bool whole = convert != reinterpret_cast<iconv_t>(-1) &&
                       iconv(convert, &in, &inLeft, &at, &outLeft) != static_cast<std::size_t>(-1);
    if (convert != reinterpret_cast<iconv_t>(-1)) iconv_close(convert);
    return whole ? out.substr(0, out.size() - outLeft) : std::string();
  };
  ASSERT_EQ(converted("UTF-8", "CP1252", "\x80"), "\xE2\x82\xAC") << "iconv without Windows-1252";
  std::string file = "[S]\n";
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::string character = converted("UTF-8", "CP1252", std::string(1, static_cast<char>(byte)));
    if (character.empty()) character = {'\xC2', static_cast<char>(byte)}; // U+0080 + the byte
    file += "k" + std::to_string(byte) + "=" + character + "\n";
  }
  const std::string utf16 = converted("UTF-16LE", "UTF-8", file);
  ASSERT_FALSE(utf16.empty());
  for (const std::string& written : {"\xEF\xBB\xBF" + file, "\xFF\xFE" + utf16}) {
    const std::string path = write(written);
    for (int byte = 0x80; byte <= 0xFF; ++byte)
      EXPECT_EQ(read(path, "S", ("k" + std::to_string(byte)).c_str()),
                std::string(1, static_cast<char>(byte)))
          << std::hex << byte << (written[0] == '\xFF' ? " in UTF-16" : " in UTF-8");
  }
}

TEST_F(ProfileTest, TruncatesToTheBufferWithItsNul) {
  const std::string path = write("[S]\nk=0123456789012345678901234567890123456789\n");
  std::uint32_t n = 0;
  EXPECT_EQ(read(path, "S", "k", "", 32, &n), "0123456789012345678901234567890");
  EXPECT_EQ(n, 31u);
  EXPECT_EQ(read(path, "S", "k", "", 1, &n), "");
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(read(path, "S", "missing", "defaultvalue", 5, &n), "defa");
  EXPECT_EQ(n, 4u);
  // No buffer, or none to write in: nothing is written and nothing is returned.
  char untouched = 'x';
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", &untouched, 0, path.c_str()), 0u);
  EXPECT_EQ(untouched, 'x');
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", nullptr, 32, path.c_str()), 0u);
}

// A quoted value loses its quotes; a buffer one short of the unquoted text loses one more.
TEST_F(ProfileTest, QuotedValueTruncation) {
  const std::string path = write("[S]\nk=\"abcdef\"\n");
  const std::pair<std::uint32_t, const char*> cases[] = {{9, "abcdef"}, {8, "abcdef"}, {7, "abcde"},
                                                         {6, "abcde"},  {2, "a"},      {1, ""}};
  for (const auto& [size, expected] : cases)
    EXPECT_EQ(read(path, "S", "k", "", size), expected) << "size " << size;
}

TEST_F(ProfileTest, DefaultLosesTrailingSpacesButOneAndItsQuotes) {
  const std::string path = write("[S]\n");
  const std::pair<const char*, const char*> cases[] = {
      {"dflt  ", "dflt"}, {"   ", " "}, {"  d", "  d"}, {"'q'", "q"}, {"\"q\" ", "q"}, {"", ""}};
  for (const auto& [fallback, expected] : cases)
    EXPECT_EQ(read(path, "S", "k", fallback), expected) << "default \"" << fallback << '"';
}

TEST_F(ProfileTest, MissingFileGivesTheDefault) {
  EXPECT_EQ(read((dir / "absent.ini").string(), "S", "k", "F5"), "F5");
  EXPECT_EQ(read((dir / "absent.ini").string(), "S", "k", ""), "");
}

TEST_F(ProfileTest, BackslashIsAPathSeparator) {
  write("[CONFIGURATION]\nmaxVel=300\n");
  const std::string windowsPath = dir.string() + "\\test.ini";
  EXPECT_EQ(read(windowsPath, "CONFIGURATION", "maxVel"), "300");
}

TEST_F(ProfileTest, NulByteEndsTheValue) {
  const std::string path = write(std::string("[S]\nk=ab\0cd\nj=2\n", 16));
  EXPECT_EQ(read(path, "S", "k"), "ab");
  EXPECT_EQ(read(path, "S", "j"), "2");
}

// Windows' own answers over the whole corpus, written down by quillon-profile-probe --write (and
// checked against Windows by the wine_profile_answers test): ours gives each of them, so every
// rule of the corpus is held to Windows without Wine.
// Line numbers as an editor counts them, for the tools that point at a line: CR LF, a lone CR
// and a lone LF each end one line, and blank lines are passed over but counted.
TEST_F(ProfileTest, LinesAreNumberedAsAnEditorNumbersThem) {
  const struct {
    const char* text;
    std::vector<std::size_t> numbers; // of the non-blank lines
  } cases[] = {
      {"a\nb\nc", {1, 2, 3}},
      {"a\r\nb\r\n\r\nc\r\n", {1, 2, 4}},
      {"a\rb\r\rc\r", {1, 2, 4}},
      {"a\r\r\nb\n\r\nc", {1, 3, 5}},
      {"a\n\nb\n\n\nc\r", {1, 3, 6}}, // blank lines of a lone LF each; a CR last
      {"a\n \t\nb", {1, 3}},            // a line of blanks is no line to see
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> numbers;
    ASSERT_TRUE(walkProfile(write(c.text).c_str(),
                            [&](const ProfileLine& line) { numbers.push_back(line.number); }));
    EXPECT_EQ(numbers, c.numbers) << c.text;
  }
  // A file that is not there is said to be unreadable, not walked as empty.
  EXPECT_FALSE(walkProfile((dir / "missing.ini").string().c_str(), [](const ProfileLine&) {}));
}

TEST(ProfileCorpusTest, GivesWindowsAnswers) {
  std::ifstream in(QUILLON_PROFILE_ANSWERS, std::ios::binary);
  ASSERT_TRUE(in) << QUILLON_PROFILE_ANSWERS;
  long questions = 0, differences = 0;
  for (std::string text; std::getline(in, text);) {
    const auto line = profileAnswers::parsed(text);
    if (!line) continue;
    ++questions;
    std::string buffer(line->size + 8, profileAnswers::untouched);
    const std::string path = std::string(QUILLON_PROFILE_CORPUS) + "/" + line->file;
    const std::uint32_t returned =
        GetPrivateProfileStringA(line->section.c_str(), line->key.c_str(), line->fallback.c_str(),
                                 buffer.data(), line->size, path.c_str());
    const std::string written = profileAnswers::touched(buffer);
    if (returned == line->returned && written == line->buffer) continue;
    if (++differences <= 12)
      ADD_FAILURE() << "Windows: " << text << "\nours: " << returned << ' '
                    << atofCorpus::escaped(written);
  }
  EXPECT_GT(questions, 1000);
  EXPECT_EQ(differences, 0);
}
