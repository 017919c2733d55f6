// sim/core/fiber.cpp - ucontext fibers, told to ASan and TSan so both follow the stack switch.
#include "sim/core/fiber.h"

#include <ucontext.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLON_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define QUILLON_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUILLON_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define QUILLON_TSAN 1
#endif

#ifdef QUILLON_ASAN
#include <sanitizer/asan_interface.h>
#endif
#ifdef QUILLON_TSAN
#include <sanitizer/tsan_interface.h>
#endif

struct Fiber::Impl {
  ucontext_t host{};
  ucontext_t fiber{};
  std::vector<unsigned char> stack;
  Entry entry = nullptr;
  void* argument = nullptr;
#ifdef QUILLON_ASAN
  void* hostFakeStack = nullptr;
  const void* hostStackBottom = nullptr;
  std::size_t hostStackSize = 0;
#endif
#ifdef QUILLON_TSAN
  void* hostTsan = nullptr;
  void* fiberTsan = nullptr;
#endif
};

namespace {

void startFiber(unsigned high, unsigned low) {
  auto* impl = reinterpret_cast<Fiber::Impl*>((static_cast<std::uintptr_t>(high) << 32) | low);
#ifdef QUILLON_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &impl->hostStackBottom, &impl->hostStackSize);
#endif
  impl->entry(impl->argument);
  std::abort(); // a script function never returns
}

} // namespace

Fiber::Fiber(Entry entry, void* argument, std::size_t stackSize) : impl_(std::make_unique<Impl>()) {
  impl_->entry = entry;
  impl_->argument = argument;
  impl_->stack.resize(stackSize);
  getcontext(&impl_->fiber);
  impl_->fiber.uc_stack.ss_sp = impl_->stack.data();
  impl_->fiber.uc_stack.ss_size = impl_->stack.size();
  impl_->fiber.uc_link = nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(impl_.get());
  makecontext(&impl_->fiber, reinterpret_cast<void (*)()>(startFiber), 2,
              static_cast<unsigned>(address >> 32), static_cast<unsigned>(address & 0xFFFFFFFFu));
#ifdef QUILLON_TSAN
  impl_->fiberTsan = __tsan_create_fiber(0);
#endif
}

Fiber::~Fiber() {
#ifdef QUILLON_TSAN
  __tsan_destroy_fiber(impl_->fiberTsan);
#endif
}

void Fiber::resume() {
  running_ = true;
#ifdef QUILLON_TSAN
  impl_->hostTsan = __tsan_get_current_fiber();
  __tsan_switch_to_fiber(impl_->fiberTsan, 0);
#endif
#ifdef QUILLON_ASAN
  __sanitizer_start_switch_fiber(&impl_->hostFakeStack, impl_->stack.data(), impl_->stack.size());
#endif
  swapcontext(&impl_->host, &impl_->fiber);
#ifdef QUILLON_ASAN
  __sanitizer_finish_switch_fiber(impl_->hostFakeStack, nullptr, nullptr);
#endif
  running_ = false;
}

void Fiber::yieldToHost() {
#ifdef QUILLON_TSAN
  __tsan_switch_to_fiber(impl_->hostTsan, 0);
#endif
#ifdef QUILLON_ASAN
  void* fiberFakeStack = nullptr;
  __sanitizer_start_switch_fiber(&fiberFakeStack, impl_->hostStackBottom, impl_->hostStackSize);
#endif
  swapcontext(&impl_->fiber, &impl_->host);
#ifdef QUILLON_ASAN
  __sanitizer_finish_switch_fiber(fiberFakeStack, &impl_->hostStackBottom, &impl_->hostStackSize);
#endif
}
