// sim/scenario/format.cpp - std::to_chars behind every number the runner writes.
#include "sim/scenario/format.h"

#include <charconv>
#include <cmath>

namespace {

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

std::string shortestText(double value) { return toChars(value); }

std::string floatText(float value) {
  if (!std::isfinite(value)) return "null";
  return toChars(value);
}

std::string hexText(std::uint32_t value) {
  std::string digits = toChars(value, 16);
  for (char& c : digits)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return "0x" + std::string(digits.size() < 2 ? 1 : 0, '0') + digits;
}

std::string padLeft(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}
