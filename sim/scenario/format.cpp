// sim/scenario/format.cpp - std::to_chars behind every number the runner writes.
#include "sim/scenario/format.h"

#include <charconv>
#include <cmath>

namespace {

// Forwards whatever std::to_chars accepts (a value alone, a format with a precision, or an integer
// with a base) and keeps the characters from the buffer's start up to the end pointer it returns.
template <class... Format> std::string toChars(Format... format) {
  char text[400]; // %.Nf of the largest double fits
  const auto end = std::to_chars(text, text + sizeof text, format...).ptr;
  return std::string(text, end);
}

} // namespace

std::string fixedText(double value, int decimals) {
  return toChars(value, std::chars_format::fixed, decimals);
}

std::string generalText(double value, int precision) {
  return toChars(value, std::chars_format::general, precision);
}

// With no format or precision, to_chars picks the shortest text that reads back as the same
// double.
std::string shortestText(double value) { return toChars(value); }

std::string floatText(float value) {
  // NaN and infinity become "null" here, before to_chars sees them.
  if (!std::isfinite(value)) return "null";
  return toChars(value);
}

std::string hexText(std::uint32_t value) {
  // Base 16 gives lowercase digits, so the loop below makes them uppercase.
  std::string digits = toChars(value, 16);
  for (char& c : digits)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  // A single digit gets one leading zero: 10 gives "A", then "0x0A". 255 gives "0xFF" and 0x1234
  // gives "0x1234", with no padding and no cut.
  return "0x" + std::string(digits.size() < 2 ? 1 : 0, '0') + digits;
}

std::string padLeft(std::string text, std::size_t width) {
  // Text already at or over the width comes back unchanged. "79" at width 5 becomes "   79".
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string formatSeconds(double seconds) { return fixedText(seconds, 3); }

// The float is multiplied by 3.6 and then rounded to no decimals: 22 m/s gives 79.2, written as
// "79".
std::string formatKmh(float metresPerSecond) { return fixedText(metresPerSecond * 3.6f, 0); }

const char* onOffText(bool on) { return on ? "on" : "off"; }

const char* boostKeysText(bool useWKey) { return useWKey ? "Shift+W" : "Shift"; }

std::string plainText(const std::string& gameText) {
  std::string plain;
  for (std::size_t i = 0; i < gameText.size(); ++i) {
    if (gameText[i] == '~') { // ~g~ and friends colour what follows
      const std::size_t close = gameText.find('~', i + 1);
      // Only a tilde pair with at most two characters between them is dropped: "~g~" (close - i =
      // 2) goes, "~abc~" (4) stays as text, and so does a tilde with no closing one.
      if (close != std::string::npos && close - i <= 3) {
        // Jumping to the closing tilde means the loop's ++i steps past it.
        i = close;
        continue;
      }
    }
    if (gameText[i] == '\n')
      plain += " | ";
    else
      plain += gameText[i];
  }
  return plain;
}
