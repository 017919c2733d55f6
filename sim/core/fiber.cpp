// sim/core/fiber.cpp - fibers switched by a few instructions (ucontext off x86-64), told to ASan
// and TSan so both follow the stack switch.
#include "sim/core/fiber.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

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

#if defined(__x86_64__) && !defined(QUILLON_UCONTEXT_FIBERS) // ucontext on request, to compare
#define QUILLON_STACK_SWITCH 1
#else
#include <ucontext.h>
#endif

#ifdef QUILLON_STACK_SWITCH
// swapcontext also saves the signal mask, a system call each way; a script never touches it, so
// only the callee-saved registers and the FPU control words move.
extern "C" {
// Pushes the callee-saved state, parks the stack pointer in *parkedHere, pops the state parked on
// resumed and returns into it.
void quillonSwitchStack(void** parkedHere, void* resumed);
// First return target on a fresh stack: calls r13(r12) with a zero return address, which ends
// every unwinder's walk there.
void quillonFiberStart();
}

asm(R"(
  .text
  .p2align 4
  .globl quillonSwitchStack
  .hidden quillonSwitchStack
  .type quillonSwitchStack, @function
quillonSwitchStack:
  pushq %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  subq $8, %rsp
  stmxcsr (%rsp)
  fnstcw 4(%rsp)
  movq %rsp, (%rdi)
  movq %rsi, %rsp
  ldmxcsr (%rsp)
  fldcw 4(%rsp)
  addq $8, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  ret
  .size quillonSwitchStack, .-quillonSwitchStack

  .p2align 4
  .globl quillonFiberStart
  .hidden quillonFiberStart
  .type quillonFiberStart, @function
quillonFiberStart:
  movq %r12, %rdi
  xorl %ebp, %ebp
  pushq $0
  jmpq *%r13
  .size quillonFiberStart, .-quillonFiberStart
)");

namespace {
// What quillonSwitchStack pops, lowest address first.
struct ParkedState {
  std::uint32_t mxcsr;
  std::uint16_t fpuControl;
  std::uint16_t unused;
  std::uint64_t r15, r14, r13, r12, rbx, rbp;
  void (*returnTo)();
};
static_assert(sizeof(ParkedState) == 64);

using Context = void*; // a parked stack pointer
void switchContext(Context* park, Context* resume) { quillonSwitchStack(park, *resume); }
} // namespace
#else
namespace {
using Context = ucontext_t;
void switchContext(Context* park, Context* resume) { swapcontext(park, resume); }
} // namespace
#endif

struct Fiber::Impl {
  Context host{};  // where the host resumes while the fiber runs
  Context fiber{}; // where the fiber resumes while the host runs
  std::unique_ptr<unsigned char[]> stack;
  std::size_t stackSize = 0;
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

void runEntry(Fiber::Impl* impl) {
#ifdef QUILLON_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &impl->hostStackBottom, &impl->hostStackSize);
#endif
  impl->entry(impl->argument);
  std::abort(); // a script function never returns
}

#ifdef QUILLON_STACK_SWITCH
void prepareStack(Fiber::Impl& impl) {
  const auto top =
      reinterpret_cast<std::uintptr_t>(impl.stack.get() + impl.stackSize) & ~std::uintptr_t{15};
  ParkedState initial{};
  asm volatile("stmxcsr %0" : "=m"(initial.mxcsr)); // the host's rounding and exception masks
  asm volatile("fnstcw %0" : "=m"(initial.fpuControl));
  initial.r13 = reinterpret_cast<std::uint64_t>(&runEntry);
  initial.r12 = reinterpret_cast<std::uint64_t>(&impl);
  initial.returnTo = &quillonFiberStart;
  // 16-byte aligned, so the entry sees the stack as a call would leave it.
  void* parked = reinterpret_cast<void*>(top - sizeof(ParkedState) - 16);
  std::memcpy(parked, &initial, sizeof initial);
  impl.fiber = parked;
}
#else
void startFiber(unsigned high, unsigned low) {
  runEntry(reinterpret_cast<Fiber::Impl*>((static_cast<std::uintptr_t>(high) << 32) | low));
}

void prepareStack(Fiber::Impl& impl) {
  getcontext(&impl.fiber);
  impl.fiber.uc_stack.ss_sp = impl.stack.get();
  impl.fiber.uc_stack.ss_size = impl.stackSize;
  impl.fiber.uc_link = nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(&impl);
  makecontext(&impl.fiber, reinterpret_cast<void (*)()>(startFiber), 2,
              static_cast<unsigned>(address >> 32), static_cast<unsigned>(address & 0xFFFFFFFFu));
}
#endif

} // namespace

Fiber::Fiber(Entry entry, void* argument, std::size_t stackSize) : impl_(std::make_unique<Impl>()) {
  impl_->entry = entry;
  impl_->argument = argument;
  impl_->stack = std::make_unique_for_overwrite<unsigned char[]>(stackSize);
  impl_->stackSize = stackSize;
  prepareStack(*impl_);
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
  __sanitizer_start_switch_fiber(&impl_->hostFakeStack, impl_->stack.get(), impl_->stackSize);
#endif
  switchContext(&impl_->host, &impl_->fiber);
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
  switchContext(&impl_->fiber, &impl_->host);
#ifdef QUILLON_ASAN
  __sanitizer_finish_switch_fiber(fiberFakeStack, &impl_->hostStackBottom, &impl_->hostStackSize);
#endif
}
