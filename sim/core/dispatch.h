// sim/core/dispatch.h - the hook's init/push/call protocol over the world, with a call log.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/core/catalogue.h"
#include "sim/core/world.h"

struct CallRecord {
  std::uint64_t frame = 0;
  std::uint32_t tick = 0;
  const NativeInfo* native = nullptr;
  std::array<std::uint64_t, 8> args{}; // raw slots, as pushed
  std::vector<std::string> texts;      // string arguments, copied while they live
  std::vector<std::int32_t> outs;      // what the native wrote through its out-parameters
  std::uint64_t result = 0;
};

class NativeDispatcher {
public:
  explicit NativeDispatcher(World& world) : world_(world) {}

  void init(std::uint64_t hash);
  void push(std::uint64_t slot);
  std::uint64_t* call(); // null once the run has failed

  void fail(std::string message); // keeps the first error
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  std::uint64_t frame = 0; // stamped on every record
  std::uint32_t tick = 0;
  bool logging = true;     // off when nobody reads the log
  std::vector<CallRecord> log;
  std::uint64_t callCount = 0;

private:
  World& world_;
  std::uint64_t hash_ = 0;
  const NativeInfo* native_ = nullptr;
  bool started_ = false;
  std::array<std::uint64_t, 8> args_{};
  int argCount_ = 0;
  bool overflow_ = false;
  std::uint64_t result_ = 0;
  std::string error_;
};

std::string hexHash(std::uint64_t hash); // "0xD80958FC74E988A6"
