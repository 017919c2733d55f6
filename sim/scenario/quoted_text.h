// sim/scenario/quoted_text.h - a text in double quotes, as messages show one: escaped C-style,
// so one message stays one line.
// Errors: nothing here fails.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

enum class QuotedBytes {
  Readable, // only control characters escaped, a line break as \n
  EveryByte // every byte but printable ASCII as \xNN, quotes and backslashes too
};

inline std::string quotedText(std::string_view text, QuotedBytes escaped = QuotedBytes::Readable) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = escaped == QuotedBytes::Readable
                           ? byte >= 0x20
                           : byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\';
    if (plain) {
      out += c;
    } else if (c == '\n' && escaped == QuotedBytes::Readable) {
      out += "\\n";
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      out += code;
    }
  }
  return out + "\"";
}
