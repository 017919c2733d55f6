// sim/core/dispatch.cpp - checks each native call against the native list and answers it.
#include "sim/core/dispatch.h"

#include <cstdio>

namespace {

// The largest count of one argument-kind letter in any single native; the static_asserts below
// check it against the CallRecord capacities at compile time.
constexpr std::size_t mostOfKind(char kind) {
  std::size_t most = 0;
  for (const NativeInfo& native : nativeCatalogue)
    most = std::max(most, static_cast<std::size_t>(
                              std::count(native.args, native.args + native.argCount(), kind)));
  return most;
}
constexpr int mostArguments() {
  int most = 0;
  for (const NativeInfo& native : nativeCatalogue)
    most = std::max(most, native.argCount());
  return most;
}
static_assert(mostArguments() <= static_cast<int>(std::tuple_size_v<decltype(CallRecord::args)>),
              "a native takes more arguments than a call record keeps");
static_assert(mostOfKind('s') <= decltype(CallRecord::texts)::capacity,
              "a native takes more strings than a call record keeps");
static_assert(mostOfKind('p') <= decltype(CallRecord::outs)::capacity,
              "a native takes more out-parameters than a call record keeps");

// Each native takes the place its hash maps to, no two alike by catalogue.h's multiplier; the
// other places keep their defaults, whose notStarted argCount matches no call.
NativeTable buildNativeTable() {
  NativeTable table;
  for (const NativeInfo& native : nativeCatalogue)
    table[nativePlace(native.hash)] = {native.hash, static_cast<std::uint32_t>(native.argCount()),
                                       World::answers[static_cast<int>(native.id)], &native};
  return table;
}

// Built once at static initialisation and shared by every dispatcher through table_.
const NativeTable nativeTable = buildNativeTable();

} // namespace

NativeDispatcher::NativeDispatcher(World& world) : world_(world), table_(&nativeTable) {}

std::string hexHash(std::uint64_t hash) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(hash));
  return text;
}

void NativeDispatcher::fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
}

std::uint64_t* NativeDispatcher::callCarefully(NativeCall& call) {
  // The result is zeroed and the call marked not started before any check, so even a rejected call
  // leaves no stale result and the next call needs a fresh init.
  call.result = 0;
  const bool started = call.started();
  const std::uint32_t argCount = call.argCount;
  call.argCount = NativeCall::notStarted;
  const NativePlace& place = (*table_)[nativePlace(call.hash)];
  // Matched on hash alone, unlike knownNative: the argument count is checked separately below so
  // the message can name the native and both counts.
  const NativeInfo* native = place.native && place.hash == call.hash ? place.native : nullptr;
  if (!started)
    fail("nativeCall without nativeInit");
  else if (!native)
    fail("unknown native hash " + hexHash(call.hash));
  else if (argCount != static_cast<std::uint32_t>(native->argCount()))
    fail(std::string(native->name) + " (" + hexHash(call.hash) + ") called with " +
         std::to_string(argCount) + " arguments; it takes " + std::to_string(native->argCount()));
  // Also null when an earlier call already failed, since fail keeps that first error.
  if (failed()) return nullptr;

  CallRecord* record = nullptr;
  if (logging) {
    // String arguments are copied before the answer runs, while the pointers the script passed
    // still point at live text.
    record = &log.emplace_back(frame, tick, native, call.args.data());
    for (int i = 0; i < native->argCount(); ++i)
      if (native->args[i] == 's' && call.args[i])
        record->texts.push_back(fromSlot<const char*>(call.args[i]));
  }
  place.answer(world_, call);
  // Out-parameters are read after the answer to log what it wrote through them; null pointer
  // arguments are skipped.
  if (record) {
    record->result = call.result;
    for (int i = 0; i < native->argCount(); ++i)
      if (native->args[i] == 'p' && call.args[i])
        record->outs.push_back(*fromSlot<std::int32_t*>(call.args[i]));
  }
  return &call.result;
}
