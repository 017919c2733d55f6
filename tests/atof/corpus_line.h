// tests/atof/corpus_line.h - one line of the atof corpus: a string written with escapes, a tab,
// and the bits of the double the DLL's C runtime reads from it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace atofCorpus {

struct Line {
  std::string text;                  // the string itself, escapes undone
  std::optional<std::uint64_t> bits; // none on a line not yet answered
};

inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "\xNN" is a byte and "\\" a backslash; everything else stands for itself.
inline std::string unescaped(std::string_view written) {
  std::string out;
  for (std::size_t at = 0; at < written.size(); ++at) {
    if (written[at] == '\\' && at + 1 < written.size() && written[at + 1] == '\\') {
      out += '\\';
      ++at;
    } else if (written[at] == '\\' && at + 3 < written.size() && written[at + 1] == 'x' &&
               hexValue(written[at + 2]) >= 0 && hexValue(written[at + 3]) >= 0) {
      out += static_cast<char>(hexValue(written[at + 2]) * 16 + hexValue(written[at + 3]));
      at += 3;
    } else {
      out += written[at];
    }
  }
  return out;
}

// Control bytes, bytes past ASCII, backslashes and a leading '#' are escaped.
inline std::string escaped(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c >= 0x7F || (at == 0 && c == '#')) {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A string line; none for a comment ('#') or an empty line.
inline std::optional<Line> parsed(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.front() == '#') return std::nullopt;
  const std::size_t tab = line.rfind('\t');
  Line out{unescaped(line.substr(0, tab)), std::nullopt};
  if (tab != std::string_view::npos)
    out.bits = std::stoull(std::string(line.substr(tab + 1)), nullptr, 16);
  return out;
}

inline std::string written(std::string_view text, std::uint64_t bits) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(bits));
  return escaped(text) + '\t' + hex;
}

} // namespace atofCorpus
