// tests/profile-answers/answer_line.h - one line of Windows' answers over the profile corpus: a
// question put to GetPrivateProfileStringA and what it gave, fields split by tabs and written
// with the atof corpus's escapes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/atof/corpus_line.h"

namespace profileAnswers {

constexpr char untouched = '\x7F'; // what the buffer held before the call, and past its end

struct Line {
  std::string file; // a name in tests/profile-corpus/
  std::string section, key, fallback;
  std::uint32_t size = 0;
  std::uint32_t returned = 0;
  std::string buffer; // the buffer up to the last byte the call wrote
};

inline std::string touched(std::string_view buffer) {
  return std::string(buffer.substr(0, buffer.find_last_not_of(untouched) + 1));
}

// The file's name without the folder it was asked in.
inline std::string baseName(std::string_view path) {
  return std::string(path.substr(path.find_last_of("\\/") + 1));
}

inline std::string written(const Line& line) {
  using atofCorpus::escaped;
  return baseName(line.file) + '\t' + escaped(line.section) + '\t' + escaped(line.key) + '\t' +
         escaped(line.fallback) + '\t' + std::to_string(line.size) + '\t' +
         std::to_string(line.returned) + '\t' + escaped(line.buffer);
}

// An answer line; none for a comment ('#'), an empty line or one without its seven fields.
inline std::optional<Line> parsed(std::string_view text) {
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (text.empty() || text.front() == '#') return std::nullopt;
  std::vector<std::string> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = text.find('\t', start);
    fields.push_back(atofCorpus::unescaped(text.substr(start, tab - start)));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (fields.size() != 7) return std::nullopt;
  return Line{fields[0],
              fields[1],
              fields[2],
              fields[3],
              static_cast<std::uint32_t>(std::stoul(fields[4])),
              static_cast<std::uint32_t>(std::stoul(fields[5])),
              fields[6]};
}

} // namespace profileAnswers
