// sim/core/dispatch.cpp - checks each native call against the catalogue and answers it.
#include "sim/core/dispatch.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

std::size_t countArgs(const NativeInfo& info, char kind) {
  const std::string_view kinds = info.args;
  return static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), kind));
}

// A native added to the catalogue with more than a record keeps stops every run at start-up.
void checkRecordCapacity() {
  for (const NativeInfo& info : nativeCatalogue)
    if (countArgs(info, 's') > decltype(CallRecord::texts)::capacity ||
        countArgs(info, 'p') > decltype(CallRecord::outs)::capacity)
      throw std::length_error(std::string(info.name) +
                              " takes more strings or out-parameters than a call record keeps");
}

// Tries multipliers until every native has a place of its own; with 36 natives in 256 places a
// dozen tries is typical. A native left without a place only takes the careful way.
NativeTable buildNativeTable() {
  checkRecordCapacity();
  NativeTable best;
  int fewestLeftOut = nativeCount + 1;
  std::uint64_t multiplier = 0x9E3779B97F4A7C15u; // odd, with well-mixed bits
  for (int attempt = 0; attempt < 1000 && fewestLeftOut > 0;
       ++attempt, multiplier += 0x6A09E667F3BCC90Au) {
    NativeTable table;
    table.multiplier = multiplier;
    int leftOut = 0;
    for (const NativeInfo& info : nativeCatalogue) {
      NativeTable::Place& place = table.places[(info.hash * multiplier) >> 56];
      if (place.argCount >= 0)
        ++leftOut;
      else
        place = {info.hash, info.id, info.argCount()};
    }
    if (leftOut < fewestLeftOut) {
      best = table;
      fewestLeftOut = leftOut;
    }
  }
  return best;
}

const NativeTable nativeTable = buildNativeTable();

} // namespace

NativeDispatcher::NativeDispatcher(World& world)
    : world_(world), table_(&nativeTable), place_(&nativeTable.places[0]) {}

std::string hexHash(std::uint64_t hash) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(hash));
  return text;
}

void NativeDispatcher::fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
}

std::uint64_t* NativeDispatcher::callCarefully() {
  result_ = 0;
  const NativeTable::Place& place = *place_;
  const NativeInfo* native = nullptr;
  if (started_ && place.argCount >= 0 && place.hash == hash_)
    native = &nativeCatalogue[static_cast<int>(place.id)];
  else if (started_)
    native = findNative(hash_); // a native the table left out, or none
  if (!started_)
    fail("nativeCall without nativeInit");
  else if (!native)
    fail("unknown native hash " + hexHash(hash_));
  else if (argCount_ != native->argCount())
    fail(std::string(native->name) + " (" + hexHash(hash_) + ") called with " +
         std::to_string(argCount_) + " arguments; it takes " + std::to_string(native->argCount()));
  started_ = false;
  if (failed()) return nullptr;

  CallRecord* record = nullptr;
  if (logging) {
    record = &log.emplace_back(frame, tick, native, args_);
    for (int i = 0; i < argCount_; ++i)
      if (native->args[i] == 's' && args_[i])
        record->texts.push_back(
            reinterpret_cast<const char*>(static_cast<std::uintptr_t>(args_[i])));
  }
  ++callCount;
  result_ = world_.answer(native->id, args_.data());
  if (record) {
    record->result = result_;
    for (int i = 0; i < argCount_; ++i)
      if (native->args[i] == 'p' && args_[i])
        record->outs.push_back(
            *reinterpret_cast<const std::int32_t*>(static_cast<std::uintptr_t>(args_[i])));
  }
  return &result_;
}
