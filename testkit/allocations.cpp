// testkit/allocations.cpp - malloc and friends that count, and a stack walk that finds who asked.
#include "testkit/allocations.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstddef>
#include <cstring>

extern "C" { // glibc's allocator under its own names
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<std::uint64_t> allCount{0}, pluginCount{0};
const void* pluginBase = nullptr;
const void* ownBase = nullptr; // this program, where the counting hooks live
char firstPluginCaller[256];
thread_local bool attributing = false; // the stack walk must not count itself

const void* moduleBase(const void* address) {
  Dl_info info{};
  return dladdr(address, &info) ? info.dli_fbase : nullptr;
}

// The C++ runtime allocates for whoever called it (std::string, operator new), so its frames are
// looked through; the first frame of any other module decides. A libc call such as fopen
// allocating for itself is libc's, not the caller's.
bool isCxxRuntime(const char* path) {
  return std::strstr(path, "libstdc++") || std::strstr(path, "libgcc_s");
}

bool madeByPlugin() {
  void* frames[64];
  const int depth = backtrace(frames, 64);
  bool inHooks = true; // the innermost frames are this file's
  for (int i = 0; i < depth; ++i) {
    Dl_info info{};
    if (!dladdr(frames[i], &info) || !info.dli_fname) return false;
    if (inHooks && info.dli_fbase == ownBase) continue;
    inHooks = false;
    if (isCxxRuntime(info.dli_fname)) continue;
    if (info.dli_fbase != pluginBase) return false;
    if (pluginCount.load(std::memory_order_relaxed) == 0) {
      const char* name = info.dli_sname ? info.dli_sname : "(unnamed function)";
      std::strncpy(firstPluginCaller, name, sizeof firstPluginCaller - 1);
    }
    return true;
  }
  return false;
}

void countAllocation() {
  if (!counting.load(std::memory_order_relaxed) || attributing) return;
  attributing = true;
  allCount.fetch_add(1, std::memory_order_relaxed);
  if (madeByPlugin()) pluginCount.fetch_add(1, std::memory_order_relaxed);
  attributing = false;
}

} // namespace

extern "C" {
void* malloc(std::size_t size) {
  countAllocation();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  countAllocation();
  return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
  if (size > 0) countAllocation();
  return __libc_realloc(block, size);
}
}

void startCountingAllocations(const void* pluginAddress) {
  void* warmUp[4];
  backtrace(warmUp, 4); // loads the unwinder now, not inside a counted allocation
  pluginBase = moduleBase(pluginAddress);
  ownBase = moduleBase(reinterpret_cast<const void*>(&countAllocation));
  firstPluginCaller[0] = '\0';
  allCount = 0;
  pluginCount = 0;
  counting = true;
}

AllocationCount stopCountingAllocations() {
  counting = false;
  return {allCount.load(), pluginCount.load(), firstPluginCaller};
}
