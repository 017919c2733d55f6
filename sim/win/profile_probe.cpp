// sim/win/profile_probe.cpp - asks the system's GetPrivateProfileStringA and our Linux reader
// the same questions about the given files (or every file in a given folder) and lists each
// different answer; or writes the system's answers down (--write), or checks that answers written
// down are still the system's (--check), so the Linux tests can hold our reader to them; or
// writes the code page's best-fit table our reader keeps (--best-fit).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "settings/setting_list.h"
#include "sim/scenario/quoted_text.h"
#include "tests/profile-answers/answer_line.h"

// platform/profile.cpp, built into this program under this name.
extern "C" std::uint32_t quillonProfileString(const char* section, const char* key,
                                              const char* defaultValue, char* buffer,
                                              std::uint32_t size, const char* path);

namespace {

constexpr std::uint32_t guardBytes = 8; // past the buffer: neither reader may touch them
using profileAnswers::untouched;

struct Answer {
  std::uint32_t returned;
  std::string buffer; // the whole buffer and its guard
};

using Reader = std::uint32_t (*)(const char*, const char*, const char*, char*, std::uint32_t,
                                 const char*);

std::uint32_t systemReader(const char* section, const char* key, const char* fallback, char* buffer,
                           std::uint32_t size, const char* path) {
  return GetPrivateProfileStringA(section, key, fallback, buffer, size, path);
}

Answer ask(Reader reader, const std::string& path, const std::string& section,
           const std::string& key, const char* fallback, std::uint32_t size) {
  std::string buffer(size + guardBytes, untouched);
  const std::uint32_t returned =
      reader(section.c_str(), key.c_str(), fallback, buffer.data(), size, path.c_str());
  return {returned, buffer};
}

// Every byte as it is: the two readers' answers may differ in any of them.
std::string shown(std::string_view text) { return quotedText(text, QuotedBytes::EveryByte); }

std::string shown(const Answer& answer) {
  const std::string_view text = answer.buffer;
  const std::size_t end = text.find('\0');
  std::string out = shown(text.substr(0, end)) + " returning " + std::to_string(answer.returned);
  if (end == std::string_view::npos)
    out += ", no NUL";
  else if (text.find_first_not_of(untouched, end + 1) != std::string_view::npos)
    out += ", bytes after the NUL " + shown(text.substr(end + 1));
  return out;
}

std::string trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  return std::string(text);
}

std::string inUpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Every name the file might hold: what stands between '[' and ']' and before '=' on each line,
// as written, trimmed and in capitals; plus the names the plug-in asks for.
void collectNames(const std::string& contents, std::set<std::string>& sections,
                  std::set<std::string>& keys) {
  sections.insert("CONFIGURATION");
#define QUILLON_ASKED_KEY(key, field, Type, initial) keys.insert(#key);
  QUILLON_SETTINGS(QUILLON_ASKED_KEY)
#undef QUILLON_ASKED_KEY
  // A UTF-16 file's names are found in its ASCII characters; the rest stand as '?'.
  std::string narrow;
  const bool little = contents.starts_with("\xFF\xFE"), big = contents.starts_with("\xFE\xFF");
  if (little || big)
    for (std::size_t at = 2; at + 1 < contents.size(); at += 2) {
      const char low = contents[at + (little ? 0 : 1)], high = contents[at + (little ? 1 : 0)];
      narrow += high == 0 && static_cast<unsigned char>(low) < 0x80 ? low : '?';
    }
  std::string_view rest = little || big ? narrow : contents;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find_first_of("\r\n"), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const std::string text(line.substr(0, line.find('\0'))); // the API's names end at a NUL
    const std::size_t open = text.find('['), close = text.rfind(']');
    if (open != std::string::npos) {
      const std::string name =
          text.substr(open + 1, close > open ? close - open - 1 : std::string::npos);
      for (const std::string& variant : {name, trimmed(name)})
        sections.insert(variant);
    }
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos)
      for (const std::string& variant : {text.substr(0, equals), trimmed(text.substr(0, equals))})
        keys.insert(variant);
  }
  for (std::set<std::string>* names : {&sections, &keys}) {
    std::set<std::string> variants;
    for (const std::string& name : *names)
      variants.insert(inUpperCase(name));
    names->insert(variants.begin(), variants.end());
    names->erase(""); // an empty name asks something else of the API
  }
}

struct Tally {
  int files = 0;
  long questions = 0;
  long differences = 0;
};

constexpr long shownPerFile = 12; // the rest of a file's differences are only counted

// Asked about every name pair; the plug-in's own asking first.
constexpr std::pair<const char*, std::uint32_t> commonAskings[] = {
    {"", 32},   {"dflt  ", 200}, {"dflt", 3},    {"  dflt", 200},
    {" ", 200}, {"'q'", 200},    {"\"dq\"  ", 3}};

// What to ask about one name pair: a key the file has is asked with every buffer size around
// its length and the plug-in's 32, and with defaults that have blanks; an absent one less.
std::vector<std::pair<const char*, std::uint32_t>>
askingsFor(const std::string& path, const std::string& section, const std::string& key) {
  std::vector<std::pair<const char*, std::uint32_t>> askings(std::begin(commonAskings),
                                                             std::end(commonAskings));
  const char* const absent = "\x01"
                             "absent";
  const Answer probe = ask(systemReader, path, section, key, absent, 200);
  if (std::string_view(probe.buffer.c_str()) == absent) return askings;
  std::set<std::uint32_t> sizes = {0, 1, 2, 3, 31, 33, 200};
  const std::uint32_t length = probe.returned;
  for (std::uint32_t size = length > 2 ? length - 2 : 1; size <= length + 2; ++size)
    sizes.insert(size);
  for (std::uint32_t size : sizes)
    askings.emplace_back("", size);
  return askings;
}

void compareFile(const std::string& path, Tally& tally) {
  std::ifstream in(path, std::ios::binary);
  const std::string contents{std::istreambuf_iterator<char>(in), {}};
  std::set<std::string> sections, keys;
  collectNames(contents, sections, keys);
  ++tally.files;
  const long before = tally.differences;
  for (const std::string& section : sections)
    for (const std::string& key : keys) {
      const auto askings = askingsFor(path, section, key);
      for (const auto& [fallback, size] : askings) {
        ++tally.questions;
        const Answer theirs = ask(systemReader, path, section, key, fallback, size);
        const Answer ours = ask(quillonProfileString, path, section, key, fallback, size);
        if (theirs.returned == ours.returned && theirs.buffer == ours.buffer) continue;
        if (++tally.differences - before <= shownPerFile)
          std::printf("%s [%s] %s, size %u, default %s:\n  system %s\n  ours   %s\n", path.c_str(),
                      shown(section).c_str(), shown(key).c_str(), size, shown(fallback).c_str(),
                      shown(theirs).c_str(), shown(ours).c_str());
      }
    }
  if (tally.differences - before > shownPerFile)
    std::printf("%s: %ld more different answers\n", path.c_str(),
                tally.differences - before - shownPerFile);
}

// The file itself, or the files of a folder in name order (dot files aside); false if there is no
// such thing.
bool listFiles(const std::string& path, std::vector<std::string>& files) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    files.push_back(path);
    return true;
  }
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  std::vector<std::string> names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != '.')
      names.push_back(found.cFileName); // dot files describe the folder
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    files.push_back(path + "\\" + name);
  return true;
}

// The system's answer to every question compareFile asks, one line each.
void writeAnswers(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string contents{std::istreambuf_iterator<char>(in), {}};
  std::set<std::string> sections, keys;
  collectNames(contents, sections, keys);
  for (const std::string& section : sections)
    for (const std::string& key : keys) {
      auto askings = askingsFor(path, section, key);
      // A pair the file lacks is written with the plug-in's asking alone: the rules of defaults
      // are the unit tests' to pin, and every asking would make the file five times longer.
      if (askings.size() == std::size(commonAskings)) askings.resize(1);
      for (const auto& [fallback, size] : askings) {
        const Answer theirs = ask(systemReader, path, section, key, fallback, size);
        const profileAnswers::Line line{path, section, key, fallback, size, theirs.returned,
                                        profileAnswers::touched(theirs.buffer)};
        std::printf("%s\n", profileAnswers::written(line).c_str());
      }
    }
}

// Each line of an answers file asked again of the system; true if every answer is the same.
bool checkAnswers(const char* answers, Tally& tally) {
  std::ifstream in(answers, std::ios::binary);
  for (std::string text; std::getline(in, text);) {
    const auto line = profileAnswers::parsed(text);
    if (!line) continue;
    ++tally.questions;
    const Answer theirs = ask(systemReader, ".\\" + line->file, line->section, line->key,
                              line->fallback.c_str(), line->size);
    if (theirs.returned == line->returned && profileAnswers::touched(theirs.buffer) == line->buffer)
      continue;
    if (++tally.differences <= shownPerFile)
      std::printf("%s: the answers say %s, the system gives %s\n", answers, text.c_str(),
                  shown(theirs).c_str());
  }
  return tally.questions > 0;
}

// platform/windows1252_best_fit.h: the characters outside the code page that the system writes
// as one of its bytes rather than '?' (A for U+0100), as GetPrivateProfileStringA hands back
// what it read.
bool writeBestFit() {
  if (GetACP() != 1252) return false;
  std::printf("// platform/windows1252_best_fit.h - the characters Windows-1252 lacks that Windows "
              "writes as one of\n// its bytes, not '?'. Written by quillon-profile-probe "
              "--best-fit under Wine; wine_best_fit\n// checks it is still the system's.\n"
              "#pragma once\n#include <cstdint>\n\nstruct BestFit {\n  char16_t from;\n"
              "  std::uint8_t to;\n};\n\n// Sorted by from.\n"
              "inline constexpr BestFit windows1252BestFit[] = {\n");
  int onLine = 0;
  for (unsigned c = 0x80; c <= 0xFFFF; ++c) {
    const wchar_t wide = static_cast<wchar_t>(c);
    char byte[4] = {};
    BOOL usedDefault = FALSE;
    const int made = WideCharToMultiByte(CP_ACP, 0, &wide, 1, byte, sizeof byte, nullptr,
                                         &usedDefault);
    if (made != 1 || usedDefault || byte[0] == '?') continue;
    char back[2] = {byte[0], 0};
    wchar_t again = 0; // a byte of the code page's own: not best fit
    if (MultiByteToWideChar(CP_ACP, 0, back, 1, &again, 1) == 1 && again == wide) continue;
    std::printf("%s{0x%04X, 0x%02X},", onLine == 0 ? "    " : " ", c,
                static_cast<unsigned char>(byte[0]));
    if (++onLine == 6) {
      std::printf("\n");
      onLine = 0;
    }
  }
  std::printf("%s};\n", onLine ? "\n" : "");
  return true;
}

} // namespace

int main(int argc, char** argv) {
  const bool write = argc > 2 && std::strcmp(argv[1], "--write") == 0;
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  const bool bestFit = argc == 2 && std::strcmp(argv[1], "--best-fit") == 0;
  if (argc < 2 || (std::strncmp(argv[1], "--", 2) == 0 && !write && !check && !bestFit)) {
    std::fprintf(stderr, "usage: quillon-profile-probe [--write] <file or folder>... | "
                         "--check ANSWERS | --best-fit\n");
    return 2;
  }
  if (bestFit) {
    _setmode(_fileno(stdout), _O_BINARY);
    if (writeBestFit()) return 0;
    std::fprintf(stderr, "the best-fit table is Windows-1252's: code page %u\n", GetACP());
    return 2;
  }
  Tally tally;
  if (check) {
    const bool read = checkAnswers(argv[2], tally);
    std::printf("%s: %ld questions, %ld different answers (code page %u)\n",
                tally.differences || !read ? "FAIL" : "PASS", tally.questions, tally.differences,
                GetACP());
    return tally.differences || !read ? 1 : 0;
  }
  if (write) _setmode(_fileno(stdout), _O_BINARY); // the answers' bytes as they are: no CR added
  for (int i = write ? 2 : 1; i < argc; ++i) {
    std::vector<std::string> files;
    if (!listFiles(argv[i], files)) {
      std::fprintf(stderr, "cannot read %s (error %lu)\n", argv[i], GetLastError());
      return 2;
    }
    for (const std::string& file : files)
      write ? writeAnswers(file) : compareFile(file, tally);
  }
  if (write) return 0;
  std::printf("%s: %d files, %ld questions, %ld different answers (code page %u)\n",
              tally.differences ? "FAIL" : "PASS", tally.files, tally.questions, tally.differences,
              GetACP());
  return tally.files == 0 || tally.differences ? 1 : 0;
}
