// sim/core/dispatch.h - the hook's init/push/call protocol over the world, with a call log.
// Errors: a misuse of the hook fails the run: NativeDispatcher::fail keeps the first, error()
// tells it, and setup calls return false with error() saying why.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/core/catalogue.h"
#include "sim/core/native_call.h"
#include "sim/core/world.h"

// A few values kept inside the record itself, so that logging a call needs no heap; the native
// list is checked against these capacities when this is compiled.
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
             const std::uint64_t* args)
      : frame(frame), tick(tick), native(native) {
    std::copy_n(args, native->argCount(), this->args.begin());
  }

  std::uint64_t frame = 0;
  std::uint32_t tick = 0;
  const NativeInfo* native = nullptr;
  std::array<std::uint64_t, 8> args{}; // raw slots, as pushed
  InlineList<std::string, 2> texts;    // string arguments, copied while they live
  InlineList<std::int32_t, 2> outs;    // what the native wrote through its out-parameters
  std::uint64_t result = 0;
};

// Each native at its place (catalogue.h) with its argument count and the world's answer: finding
// a native is one multiply, one shift and one compare.
struct NativePlace {
  std::uint64_t hash = 0;
  std::uint32_t argCount = NativeCall::notStarted; // an empty place matches no call
  NativeAnswer answer = nullptr;
  const NativeInfo* native = nullptr;
};
using NativeTable = std::array<NativePlace, nativePlaces>;

class NativeDispatcher {
public:
  explicit NativeDispatcher(World& world);

  // Every native call passes here: the short way, inline, while nothing is logged or has failed;
  // otherwise the careful one. Null once the run has failed.
  std::uint64_t* call(NativeCall& call) {
    if (!logging && !failed())
      if (const NativePlace* place = knownNative(*table_, call))
        return answer(*place, world_, call);
    return callCarefully(call);
  }
  // The short way in two steps, for a host that knows nothing is logged and nothing has failed:
  // the place of a known native called with its argument count in the table, or null; then its
  // answer from the world.
  static const NativePlace* knownNative(const NativeTable& table, const NativeCall& call) {
    const NativePlace& place = table[nativePlace(call.hash)];
    return place.hash == call.hash && place.argCount == call.argCount ? &place : nullptr;
  }
  static std::uint64_t* answer(const NativePlace& place, World& world, NativeCall& call) {
    call.argCount = NativeCall::notStarted;
    return place.answer(world, call);
  }
  const NativeTable& table() const { return *table_; }
  World& world() const { return world_; }

  void fail(std::string message); // keeps the first error
  void clearError() { error_.clear(); } // a new build of the plug-in starts with a clean slate
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  std::uint64_t frame = 0; // stamped on every record
  std::uint32_t tick = 0;
  bool logging = true; // off when nobody reads the log; the Linux host looks as each frame starts
  // Asked by the host while a script makes many calls in one frame without a wait (see
  // hook_misuse.h): nonzero once the run has been interrupted (Ctrl+C, SIGTERM). Null: never.
  int (*interrupted)() = nullptr;
  std::vector<CallRecord> log;

private:
  std::uint64_t* callCarefully(NativeCall& call); // checks the call, says what is wrong, logs it
  World& world_;
  const NativeTable* table_;
  std::string error_;
};

std::string hexHash(std::uint64_t hash); // "0xD80958FC74E988A6"
