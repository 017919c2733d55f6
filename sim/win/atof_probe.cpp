// sim/win/atof_probe.cpp - asks this C runtime's atof (msvcrt's, as quillon.asi imports it) about
// the strings of a corpus file, or about seeded random number-like strings, and prints each with
// the bits of its answer, in the corpus file's own format; or checks the answers a corpus holds.
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "sim/sweep/random.h"
#include "tests/atof/corpus_line.h"

namespace {

std::uint64_t bitsOf(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::uint64_t atofBits(const std::string& text) { return bitsOf(std::atof(text.c_str())); }

void answer(const std::string& text) {
  std::printf("%s\n", atofCorpus::written(text, atofBits(text)).c_str());
}

std::string digits(SeededRandom& random, int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += static_cast<char>('0' + random.below(10));
  return out;
}

// Blanks, a sign, digits around a point, an exponent near the ends of the double's range, and
// something after: each part present or not, so every rule of the grammar meets every other.
std::string numberLike(SeededRandom& random) {
  std::string text;
  if (random.below(6) == 0) text += random.pick(" \t\n\v\f\r\xA0\x85");
  if (random.below(3) == 0) text += random.pick("+-");
  if (random.below(8) == 0) text += random.pick("0.+-xXiInN ");
  text += digits(random, random.below(4) == 0 ? random.below(30) : random.below(8));
  if (random.below(2) == 0) text += random.pick(".,");
  text += digits(random, random.below(4) == 0 ? random.below(30) : random.below(6));
  if (random.below(2) == 0) {
    text += random.pick("eEdDpP");
    if (random.below(2) == 0) text += random.pick("+-");
    const int exponents[] = {0, 1, 9, 22, 300, 308, 309, 320, 324, 330, 340, 400, 99999};
    const int exponent = exponents[random.below(13)] + random.below(3) - 1;
    if (exponent >= 0) text += std::to_string(exponent);
  }
  if (random.below(4) == 0) text += random.pick("x.eE+-,;ab 9");
  return text.substr(0, 40);
}

} // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY); // the same bytes as the corpus file: no CR added
  if (argc == 4 && std::strcmp(argv[1], "--random") == 0) {
    SeededRandom random(std::strtoull(argv[3], nullptr, 10));
    for (long count = std::strtol(argv[2], nullptr, 10); count > 0; --count)
      answer(numberLike(random));
    return 0;
  }
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: quillon-atof-probe [--check] CORPUS | --random COUNT SEED\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return 2;
  }
  long strings = 0, differences = 0;
  for (std::string line; std::getline(in, line);) {
    const auto string = atofCorpus::parsed(line);
    if (!check && string) {
      answer(string->text);
    } else if (!check) {
      std::printf("%s\n", line.c_str()); // comments and empty lines as they are
    } else if (string) {
      ++strings;
      if (string->bits == atofBits(string->text)) continue;
      ++differences;
      std::printf("%s: the corpus has %s, this runtime reads %016llX\n", path, line.c_str(),
                  static_cast<unsigned long long>(atofBits(string->text)));
    }
  }
  if (check)
    std::printf("%s: %ld strings, %ld different answers\n", differences ? "FAIL" : "PASS", strings,
                differences);
  return differences || (check && strings == 0) ? 1 : 0;
}
