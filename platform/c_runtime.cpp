// platform/c_runtime.cpp - the plug-in's C runtime calls for Linux hosts, behaving as msvcrt's do
// in the DLL: fopen refuses a directory, and atof reads msvcrt's number grammar.
#include "platform/c_runtime.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The blanks msvcrt skips before a number in the C locale: tab to carriage return, and space.
bool isBlank(char c) { return (c >= '\t' && c <= '\r') || c == ' '; }

const char* copyDigits(const char* at, std::string& into) {
  while (isDigit(*at))
    into += *at++;
  return at;
}

// The exponent after 'e', 'E', 'd' or 'D' with its sign; none without a digit. It saturates far
// beyond any double's range, as a longer run of digits cannot bring it back.
long long readExponent(const char* at) {
  constexpr long long saturated = 1'000'000'000'000;
  if (*at != 'e' && *at != 'E' && *at != 'd' && *at != 'D') return 0;
  ++at;
  const bool negative = *at == '-';
  if (*at == '-' || *at == '+') ++at;
  long long exponent = 0;
  for (; isDigit(*at); ++at)
    exponent = exponent < saturated ? exponent * 10 + (*at - '0') : saturated;
  return negative ? -exponent : exponent;
}

} // namespace

extern "C" std::FILE* crtFopen(const char* path, const char* mode) {
  std::FILE* file = std::fopen(path, mode);
  struct stat status;
  if (file && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(file); // Windows opens no directory as a file
    errno = EACCES;
    return nullptr;
  }
  return file;
}

extern "C" int crtFclose(std::FILE* file) { return std::fclose(file); }

// msvcrt reads blanks, a sign, digits with one '.', and an exponent: no hexadecimal, no infinity
// or nan words. It rounds to nearest, ties to even, as glibc's strtod does; so the number is
// rewritten as its digits and a decimal exponent, a form both read alike, and strtod converts it.
extern "C" double crtAtof(const char* text) {
  const char* at = text;
  while (isBlank(*at))
    ++at;
  std::string number;
  if (*at == '-' || *at == '+') number += *at++;
  const std::size_t signLength = number.size();
  at = copyDigits(at, number);
  long long fractionDigits = 0;
  if (*at == '.') {
    const std::size_t before = number.size();
    at = copyDigits(at + 1, number);
    fractionDigits = static_cast<long long>(number.size() - before);
  }
  if (number.size() == signLength) return 0.0; // no digit: nothing converts
  number += 'e' + std::to_string(readExponent(at) - fractionDigits);
  return std::strtod(number.c_str(), nullptr);
}
