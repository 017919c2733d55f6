// platform/profile.cpp - GetPrivateProfileStringA for Linux hosts, with Windows' reading rules.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/windows_calls.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

bool readWholeFile(const char* path, std::string& contents) {
  std::string native = path;
  for (char& c : native)
    if (c == '\\') c = '/'; // Windows separators
  std::FILE* file = std::fopen(native.c_str(), "rb");
  if (!file) return false;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) contents.append(chunk, got);
  const bool readOk = !std::ferror(file);
  std::fclose(file);
  return readOk;
}

// Splits at "\r\n", "\n" or a lone "\r".
std::string_view nextLine(std::string_view& rest) {
  const std::size_t end = rest.find_first_of("\r\n");
  const std::string_view line = rest.substr(0, end);
  if (end == std::string_view::npos) rest = {};
  else rest.remove_prefix(end + (rest.compare(end, 2, "\r\n") == 0 ? 2 : 1));
  return line;
}

// The first value of key in the first section of that name; false when there is none.
bool findValue(std::string_view contents, std::string_view section, std::string_view key,
               std::string_view& value) {
  if (contents.substr(0, 3) == "\xEF\xBB\xBF") contents.remove_prefix(3); // UTF-8 BOM
  enum { Before, Inside, After } where = Before;
  while (!contents.empty() && where != After) {
    const std::string_view line = trim(nextLine(contents));
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::size_t close = line.rfind(']');
      if (close != std::string_view::npos) {
        const bool named = equalsIgnoringCase(trim(line.substr(1, close - 1)), section);
        if (where == Inside) where = After; // a later section of the same name is not read
        else if (named) where = Inside;
        continue;
      }
    }
    if (where != Inside) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue; // a line without '=' has no value
    if (!equalsIgnoringCase(trim(line.substr(0, equals)), key)) continue;
    value = unquote(trim(line.substr(equals + 1)));
    return true;
  }
  return false;
}

// Copies up to size - 1 characters and a NUL; a NUL in the text ends the copy.
std::uint32_t copyTruncated(std::string_view text, char* buffer, std::uint32_t size) {
  if (!buffer || size == 0) return 0;
  std::uint32_t copied = 0;
  while (copied + 1 < size && copied < text.size() && text[copied] != '\0') {
    buffer[copied] = text[copied];
    ++copied;
  }
  buffer[copied] = '\0';
  return copied;
}

} // namespace

extern "C" std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                                  const char* defaultValue, char* buffer,
                                                  std::uint32_t size, const char* path) {
  std::string_view fallback = defaultValue ? defaultValue : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
  std::string contents;
  std::string_view value;
  if (section && key && path && readWholeFile(path, contents) &&
      findValue(contents, section, key, value))
    return copyTruncated(value, buffer, size);
  return copyTruncated(fallback, buffer, size);
}
