// sim/core/dispatch.h - the hook's init/push/call protocol over the world, with a call log.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/core/catalogue.h"
#include "sim/core/world.h"

// A few values kept inside the record itself, so that logging a call needs no heap. The
// catalogue is checked at start-up against these capacities.
template <class T, std::size_t Capacity> class InlineList {
public:
  static constexpr std::size_t capacity = Capacity;
  template <class From> void push_back(const From& value) { items_[count_++] = value; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const T& operator[](std::size_t at) const { return items_[at]; }
  const T* begin() const { return items_.data(); }
  const T* end() const { return items_.data() + count_; }

private:
  std::array<T, Capacity> items_{};
  std::size_t count_ = 0;
};

struct CallRecord {
  CallRecord() = default;
  // Fills the record in place: a log gains one for every native call.
  CallRecord(std::uint64_t frame, std::uint32_t tick, const NativeInfo* native,
             const std::array<std::uint64_t, 8>& args)
      : frame(frame), tick(tick), native(native), args(args) {}

  std::uint64_t frame = 0;
  std::uint32_t tick = 0;
  const NativeInfo* native = nullptr;
  std::array<std::uint64_t, 8> args{}; // raw slots, as pushed
  InlineList<std::string, 2> texts;    // string arguments, copied while they live
  InlineList<std::int32_t, 2> outs;    // what the native wrote through its out-parameters
  std::uint64_t result = 0;
};

// The catalogue by hash in a table of 256 places, with a multiplier chosen so that no two
// natives share a place: finding a native is one multiply and one compare.
struct NativeTable {
  struct Place {
    std::uint64_t hash = 0;
    Native id{};
    int argCount = -1; // an empty place matches no call
  };
  std::uint64_t multiplier = 0;
  std::array<Place, 256> places{};
  const Place& operator[](std::uint64_t hash) const { return places[(hash * multiplier) >> 56]; }
};

class NativeDispatcher {
public:
  explicit NativeDispatcher(World& world);

  // Every native call passes here, so the protocol stays inline: start, push the arguments, then
  // the call itself, which goes the short way for a known native with its argument count while
  // nothing is logged or has failed.
  void init(std::uint64_t hash) {
    hash_ = hash;
    place_ = &(*table_)[hash]; // found while the arguments are pushed
    started_ = true;
    argCount_ = 0;
  }
  void push(std::uint64_t slot) {
    if (argCount_ < static_cast<int>(args_.size())) args_[argCount_] = slot;
    ++argCount_; // beyond the slots, only counted: the call reports it
  }
  std::uint64_t* call() { // null once the run has failed
    const NativeTable::Place& place = *place_;
    if (!started_ || place.hash != hash_ || place.argCount != argCount_ || logging || failed())
      return callCarefully();
    started_ = false;
    ++callCount;
    result_ = world_.answer(place.id, args_.data());
    return &result_;
  }

  void fail(std::string message); // keeps the first error
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  std::uint64_t frame = 0; // stamped on every record
  std::uint32_t tick = 0;
  bool logging = true; // off when nobody reads the log
  std::vector<CallRecord> log;
  std::uint64_t callCount = 0;

private:
  std::uint64_t* callCarefully(); // checks the call, reports what is wrong, logs it
  World& world_;
  const NativeTable* table_;
  std::uint64_t hash_ = 0;
  const NativeTable::Place* place_; // where hash_ would be in the table
  bool started_ = false;
  std::array<std::uint64_t, 8> args_{};
  int argCount_ = 0;
  std::uint64_t result_ = 0;
  std::string error_;
};

std::string hexHash(std::uint64_t hash); // "0xD80958FC74E988A6"
