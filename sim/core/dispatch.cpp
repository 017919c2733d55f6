// sim/core/dispatch.cpp - checks each native call against the catalogue and answers it.
#include "sim/core/dispatch.h"

#include <cstdio>

std::string hexHash(std::uint64_t hash) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(hash));
  return text;
}

void NativeDispatcher::fail(std::string message) {
  if (error_.empty()) error_ = std::move(message);
}

void NativeDispatcher::init(std::uint64_t hash) {
  hash_ = hash;
  native_ = findNative(hash);
  started_ = true;
  argCount_ = 0;
  overflow_ = false;
}

void NativeDispatcher::push(std::uint64_t slot) {
  if (argCount_ < static_cast<int>(args_.size())) args_[argCount_] = slot;
  else overflow_ = true;
  ++argCount_;
}

std::uint64_t* NativeDispatcher::call() {
  result_ = 0;
  if (!started_) fail("nativeCall without nativeInit");
  else if (!native_) fail("unknown native hash " + hexHash(hash_));
  else if (argCount_ != native_->argCount() || overflow_)
    fail(std::string(native_->name) + " (" + hexHash(hash_) + ") called with " +
         std::to_string(argCount_) + " arguments; it takes " +
         std::to_string(native_->argCount()));
  started_ = false;
  if (failed()) return nullptr;

  CallRecord* record = nullptr;
  if (logging) {
    record = &log.emplace_back();
    record->frame = frame;
    record->tick = tick;
    record->native = native_;
    record->args = args_;
    for (int i = 0; i < argCount_; ++i)
      if (native_->args[i] == 's' && args_[i])
        record->texts.emplace_back(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(args_[i])));
  }
  ++callCount;
  result_ = world_.answer(native_->id, args_.data());
  if (record) {
    record->result = result_;
    for (int i = 0; i < argCount_; ++i)
      if (native_->args[i] == 'p' && args_[i])
        record->outs.push_back(*reinterpret_cast<const std::int32_t*>(static_cast<std::uintptr_t>(args_[i])));
  }
  return &result_;
}
