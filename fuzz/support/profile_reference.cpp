// fuzz/support/profile_reference.cpp - the reading rules written out plainly, with regular
// expressions for the line shapes and iconv for the code page, kept independent of
// platform/profile.cpp so the two can disagree.
#include "fuzz/support/profile_reference.h"

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>

#include "platform/windows1252_best_fit.h"

namespace {

// Blanks: tab to carriage return, space and Ctrl-Z.
const std::regex blanksAtEnds("^[\\t\\n\\v\\f\\r \\x1A]+|[\\t\\n\\v\\f\\r \\x1A]+$");
const std::regex lineBreaks("[\\r\\n]+");
const std::regex sectionHeader("^\\[(.*)\\].*$");   // greedy: the name runs to the last ']'
const std::regex keyLine("^([^=]*)(=(.*))?$");      // the name stops at the first '='
const std::regex quoted("^([\"'])([\\s\\S]*)\\1$"); // a default may hold line breaks

std::string trimmed(const std::string& text) { return std::regex_replace(text, blanksAtEnds, ""); }
std::string upToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

bool sameName(std::string stored, std::string wanted) {
  const auto lower = [](std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
  };
  return lower(upToNul(stored)) == lower(wanted);
}

// Code points of the Windows-1252 bytes 0x80 to 0x9F, as glibc's converter decodes them; the
// five it leaves unassigned stand for themselves.
std::map<char32_t, char> windows1252From80To9F() {
  std::map<char32_t, char> byCodePoint;
  iconv_t convert = iconv_open("UTF-32LE", "WINDOWS-1252");
  if (convert == reinterpret_cast<iconv_t>(-1)) {
    std::perror("iconv_open WINDOWS-1252 (glibc's gconv modules)");
    std::abort();
  }
  for (int byte = 0x80; byte <= 0x9F; ++byte) {
    char in = static_cast<char>(byte), out[4] = {};
    char *from = &in, *to = out;
    std::size_t inLeft = 1, outLeft = 4;
    char32_t codePoint = static_cast<char32_t>(byte);
    if (iconv(convert, &from, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1))
      codePoint = static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8;
    byCodePoint[codePoint] = static_cast<char>(byte);
  }
  iconv_close(convert);
  return byCodePoint;
}

// A character the code page lacks is the byte Windows puts in its place, as the system wrote
// them down (the table is Windows' data, not the reader's logic), else '?'.
char toWindows1252(char32_t c) {
  static const std::map<char32_t, char> byCodePoint = windows1252From80To9F();
  if (c <= 0x7F || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  const auto found = byCodePoint.find(c);
  if (found != byCodePoint.end()) return found->second;
  for (const BestFit& fit : windows1252BestFit)
    if (fit.from == c) return static_cast<char>(fit.to);
  return '?';
}

// UTF-8: a lead byte and the continuation bytes that follow it, up to the length the lead
// announces, make one character. Decoded one byte at a time, a sequence stops at the first
// continuation byte after which no well-formed character can follow (overlong, a surrogate or
// past U+10FFFF): it and what came before are one unknown character. One cut short by a byte
// that continues nothing is one unknown character too. Characters past U+FFFF are two unknown
// halves.
std::string decodeUtf8(const std::string& bytes) {
  std::string out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[at++]);
    int wanted = 0;
    char32_t c = lead, smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
      wanted = 1, c = lead & 0x1F, smallest = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
      wanted = 2, c = lead & 0x0F, smallest = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
      wanted = 3, c = lead & 0x07, smallest = 0x10000;
    else if (lead >= 0x80) {
      out += '?';
      continue;
    }
    int got = 0;
    bool ruledOut = false;
    while (got < wanted && at < bytes.size() && (bytes[at] & 0xC0) == 0x80) {
      c = c << 6 | (bytes[at++] & 0x3F);
      ++got;
      // The smallest and largest values the bytes so far can still become.
      const int left = wanted - got;
      const char32_t low = c << (6 * left), high = low | ((1u << (6 * left)) - 1);
      ruledOut = high < smallest || low > 0x10FFFF || (low >= 0xD800 && high <= 0xDFFF);
      if (ruledOut) break;
    }
    if (got < wanted || ruledOut)
      out += '?';
    else if (c > 0xFFFF)
      out += "??";
    else
      out += toWindows1252(c);
  }
  return out;
}

// UTF-16: every 16-bit unit is one character; an odd last byte is dropped.
std::string decodeUtf16(const std::string& bytes, bool bigEndian) {
  std::string out;
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const auto high = static_cast<unsigned char>(bytes[at + (bigEndian ? 0 : 1)]);
    const auto low = static_cast<unsigned char>(bytes[at + (bigEndian ? 1 : 0)]);
    out += toWindows1252(static_cast<char32_t>(high << 8 | low));
  }
  return out;
}

std::string decoded(const std::string& file) {
  if (file.rfind("\xEF\xBB\xBF", 0) == 0) return decodeUtf8(file.substr(3));
  if (file.rfind("\xFF\xFE", 0) == 0) return decodeUtf16(file.substr(2), false);
  if (file.rfind("\xFE\xFF", 0) == 0) return decodeUtf16(file.substr(2), true);
  return file;
}

// Keys before the first header belong to the section with the empty name. The first header
// after the wanted section ends the search; so does the key written without '='.
std::optional<std::string> lookUp(const std::string& text, const std::string& section,
                                  const std::string& key) {
  bool inside = section.empty();
  std::smatch match;
  std::sregex_token_iterator part(text.begin(), text.end(), lineBreaks, -1), end;
  for (; part != end; ++part) {
    const std::string line = trimmed(*part);
    if (line.empty()) continue;
    if (std::regex_match(line, match, sectionHeader)) {
      if (inside) return std::nullopt;
      inside = sameName(trimmed(match[1]), section);
      continue;
    }
    if (!inside || !std::regex_match(line, match, keyLine)) continue;
    if (!sameName(trimmed(match[1]), key)) continue;
    if (!match[2].matched) return std::nullopt;
    return trimmed(match[3]);
  }
  return std::nullopt;
}

} // namespace

std::string referenceProfileValue(const std::string& fileText, const char* section, const char* key,
                                  const char* defaultValue, std::uint32_t bufferSize) {
  if (bufferSize == 0) return {};
  std::optional<std::string> value;
  if (section && key) value = lookUp(decoded(fileText), trimmed(section), trimmed(key));
  if (!value) { // the default keeps at most one of its trailing spaces
    value = defaultValue ? defaultValue : "";
    while (value->size() > 1 && value->back() == ' ')
      value->pop_back();
  }
  std::string text = upToNul(*value);
  std::size_t room = bufferSize - 1;
  std::smatch match;
  if (std::regex_match(text, match, quoted)) {
    text = match[2];
    if (room == text.size() && room > 0) --room; // a quoted value that would just fit loses one
  }
  return text.substr(0, room);
}
