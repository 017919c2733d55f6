// testkit/bytes.h - takes small typed values off the front of a byte string; zeros once it
// runs out, so every input, however short, decodes to something.
// Errors: nothing here fails: past the end, every value reads as zero.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class ByteReader {
public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }
  std::size_t left() const { return empty() ? 0 : size_ - at_; }

  std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
  std::uint32_t u32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
      value = value << 8 | byte();
    return value;
  }
  float rawFloat() { return std::bit_cast<float>(u32()); }
  bool flag() { return byte() & 1; }
  // A value in [0, count).
  std::size_t below(std::size_t count) { return count ? byte() % count : 0; }
  template <class T, std::size_t N> const T& pick(const T (&choices)[N]) {
    return choices[below(N)];
  }

  // Up to limit bytes, cut at the first byte equal to stop (which is consumed).
  std::string text(std::size_t limit, char stop) {
    std::string out;
    while (!empty() && out.size() < limit) {
      const char c = static_cast<char>(byte());
      if (c == stop) break;
      out.push_back(c);
    }
    return out;
  }
  std::string rest() {
    std::string out(reinterpret_cast<const char*>(data_ + at_), left());
    at_ = size_;
    return out;
  }

private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};
