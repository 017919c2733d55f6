// sim/sweep/random.h - splitmix64: the same sequence of numbers from a seed on every platform and
// compiler, for the sweep's drives and the atof probe's strings.
// Errors: nothing here fails.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

class SeededRandom {
public:
  explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  bool chance(int inN) { return below(inN) == 0; }
  double between(double low, double high) { return low + (high - low) * (next() >> 11) * 0x1p-53; }
  template <typename T> const T& pick(const std::vector<T>& from) {
    return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))];
  }
  char pick(std::string_view from) {
    return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))];
  }

private:
  std::uint64_t state_;
};
