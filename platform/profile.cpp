// platform/profile.cpp - GetPrivateProfileStringA for Linux hosts, reading a file as Windows does
// in a Western code page (Windows-1252).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/profile.h"
#include "platform/windows1252_best_fit.h"
#ifndef _WIN32
#include "platform/windows_calls.h" // on Windows kernel32 has the real one; this one is only
#endif                              // built there under another name, to compare the two

namespace {

// Blanks as Windows counts them here: tab to carriage return, space, and Ctrl-Z (an old
// end-of-file mark).
bool isBlank(char c) { return (c >= '\t' && c <= '\r') || c == ' ' || c == '\x1A'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// Names and values are C strings once read: a NUL byte in the file ends them.
std::string_view upToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// Names match without regard to case, in ASCII letters only.
char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view stored, std::string_view wanted) {
  stored = upToNul(stored);
  return stored.size() == wanted.size() &&
         std::equal(stored.begin(), stored.end(), wanted.begin(),
                    [](char a, char b) { return lowerCase(a) == lowerCase(b); });
}

// Windows-1252 bytes 0x80 to 0x9F, by the character each stands for (unassigned ones for
// themselves, as Windows maps them).
constexpr char16_t windows1252Specials[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// One character as a Windows-1252 byte: its own, else the one Windows writes for it in its place
// (A for U+0100), else '?'.
char inWindows1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  const auto* found = std::find(std::begin(windows1252Specials), std::end(windows1252Specials), c);
  if (found != std::end(windows1252Specials))
    return static_cast<char>(0x80 + (found - std::begin(windows1252Specials)));
  const auto* fit = std::lower_bound(std::begin(windows1252BestFit), std::end(windows1252BestFit),
                                     c, [](const BestFit& entry, char32_t wanted) {
                                       return entry.from < wanted;
                                     });
  return fit != std::end(windows1252BestFit) && fit->from == c ? static_cast<char>(fit->to) : '?';
}

int utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF5) return 4;
  return 0; // not a lead byte
}

// The byte after a lead, where only part of the continuation range is allowed: this is what
// rules out overlong forms (a letter or a NUL spelt in more bytes than it needs), surrogates and
// values past U+10FFFF.
bool fitsAfter(unsigned char lead, unsigned char second) {
  switch (lead) {
  case 0xE0: return second >= 0xA0 && second <= 0xBF;
  case 0xED: return second >= 0x80 && second <= 0x9F;
  case 0xF0: return second >= 0x90 && second <= 0xBF;
  case 0xF4: return second >= 0x80 && second <= 0x8F;
  default: return (second & 0xC0) == 0x80;
  }
}

// UTF-8 to Windows-1252, as Windows converts it: a sequence cut short by a byte that continues
// nothing is one unknown character, and so is a lead with the byte after it that rules the
// sequence out (the bytes after those are read afresh); a character beyond 16 bits is the two
// halves Windows keeps it in.
std::string fromUtf8(std::string_view bytes) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const int length = utf8SequenceLength(lead);
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    int taken = 1;
    bool ruledOut = false;
    while (taken < length && at + taken < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[at + taken]);
      if ((next & 0xC0) != 0x80) break;
      ruledOut = taken++ == 1 && !fitsAfter(lead, next);
      if (ruledOut) break;
      c = (c << 6) | (next & 0x3F);
    }
    if (taken < length || length == 0 || ruledOut) c = 0xFFFD;
    out += c > 0xFFFF ? "??" : std::string(1, inWindows1252(c));
    at += taken;
  }
  return out;
}

// UTF-16 to Windows-1252, one character per 16-bit unit.
std::string fromUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    out += inWindows1252(bigEndian ? (first << 8 | second) : (second << 8 | first));
  }
  return out;
}

// The file's text in Windows-1252, whichever encoding its byte-order mark names.
std::string inWindows1252(std::string raw) {
  const std::string_view text = raw;
  if (text.starts_with("\xEF\xBB\xBF")) return fromUtf8(text.substr(3));
  if (text.starts_with("\xFF\xFE")) return fromUtf16(text.substr(2), false);
  if (text.starts_with("\xFE\xFF")) return fromUtf16(text.substr(2), true);
  return raw;
}

bool readWholeFile(const char* path, std::string& contents) {
  std::string native = path;
  std::replace(native.begin(), native.end(), '\\', '/'); // Windows separators
  std::FILE* file = std::fopen(native.c_str(), "rb");
  if (!file) return false;
  if (std::fseek(file, 0, SEEK_END) == 0) { // room for it all at once: a big file is read in
    const long size = std::ftell(file);     // one allocation, not a doubling series of them
    if (size > 0) contents.reserve(static_cast<std::size_t>(size));
    std::rewind(file);
  }
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    contents.append(chunk, got);
  const bool readOk = !std::ferror(file);
  std::fclose(file);
  return readOk;
}

// The lines of a file's text: a line ends at any run of carriage returns and line feeds, and
// blanks around it are dropped. Each line's number is counted as an editor counts them (CR LF,
// a lone CR and a lone LF each end one line), for tools that point at it.
class LineCursor {
public:
  explicit LineCursor(std::string_view text) : rest_(text) {}
  bool done() const { return rest_.empty(); }
  std::size_t number() const { return number_; } // of the line next() gave last
  std::string_view next() {
    number_ = following_;
    const std::size_t end = std::min(rest_.find_first_of("\r\n"), rest_.size());
    const std::size_t stop = std::min(rest_.find_first_not_of("\r\n", end), rest_.size());
    for (std::size_t at = end; at < stop; ++at)
      following_ += rest_[at] == '\n' || at + 1 == stop || rest_[at + 1] != '\n';
    const std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(stop);
    return trim(line);
  }

private:
  std::string_view rest_;
  std::size_t number_ = 0, following_ = 1;
};

// A "[name]" line: the name between '[' and the last ']', blanks dropped.
std::optional<std::string_view> sectionName(std::string_view line) {
  const std::size_t close = line.rfind(']');
  if (line.empty() || line.front() != '[' || close == std::string_view::npos) return std::nullopt;
  return trim(line.substr(1, close - 1));
}

// The value of the first key of that name in the first section of that name (keys before any
// section header form a section with an empty name); none for a key written without '='.
std::optional<std::string_view> findValue(std::string_view contents, std::string_view section,
                                          std::string_view key) {
  bool inside = section.empty();
  for (LineCursor lines(contents); !lines.done();) {
    const std::string_view line = lines.next();
    if (line.empty()) continue;
    if (const auto name = sectionName(line)) {
      if (inside) return std::nullopt; // a later section of the same name is not read
      inside = sameName(*name, section);
      continue;
    }
    if (!inside) continue;
    const std::size_t equals = line.find('=');
    if (!sameName(trim(line.substr(0, equals)), key)) continue;
    if (equals == std::string_view::npos) return std::nullopt;
    return trim(line.substr(equals + 1));
  }
  return std::nullopt;
}

// Copies into the buffer, truncated with its NUL. A value in matching quotes loses them; when
// the buffer is exactly one short of the unquoted text, Windows drops its last character too.
std::uint32_t copyValue(std::string_view value, char* buffer, std::uint32_t size) {
  value = upToNul(value);
  const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                      value.back() == value.front();
  if (quoted) value.remove_prefix(1);
  auto copied = static_cast<std::uint32_t>(std::min<std::size_t>(size - 1, value.size()));
  std::memcpy(buffer, value.data(), copied);
  if (quoted && size >= value.size() && copied > 0) --copied;
  buffer[copied] = '\0';
  return copied;
}

// The default loses its trailing spaces, all but a first one.
std::string_view trimmedDefault(const char* defaultValue) {
  std::string_view fallback = defaultValue ? defaultValue : "";
  while (fallback.size() > 1 && fallback.back() == ' ')
    fallback.remove_suffix(1);
  return fallback;
}

} // namespace

extern "C" std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                                  const char* defaultValue, char* buffer,
                                                  std::uint32_t size, const char* path) {
  if (!buffer || size == 0) return 0;
  std::string contents;
  std::optional<std::string_view> value;
  if (section && key && path && readWholeFile(path, contents)) {
    contents = inWindows1252(std::move(contents));
    value = findValue(contents, trim(section), trim(key));
  }
  return copyValue(value.value_or(trimmedDefault(defaultValue)), buffer, size);
}

bool sameProfileName(std::string_view stored, std::string_view wanted) {
  return sameName(stored, wanted);
}

bool walkProfile(const char* path, const std::function<void(const ProfileLine&)>& see) {
  std::string contents;
  if (!path || !readWholeFile(path, contents)) return false;
  contents = inWindows1252(std::move(contents));
  std::string_view section;
  for (LineCursor lines(contents); !lines.done();) {
    const std::string_view line = lines.next();
    if (line.empty()) continue;
    if (const auto name = sectionName(line)) {
      section = *name;
      see({lines.number(), true, section, {}, false});
      continue;
    }
    const std::size_t equals = line.find('=');
    see({lines.number(), false, section, trim(line.substr(0, equals)),
         equals != std::string_view::npos});
  }
  return true;
}
