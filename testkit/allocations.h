// testkit/allocations.h - counts heap allocations and tells the plug-in's own from everyone else's.
// Errors: nothing here fails; counting is only as good as the allocator it replaces (not under
// the sanitizers).
#pragma once
#include <cstdint>
#include <string>

// Linking this in replaces malloc, calloc, realloc and operator new for the whole program: they
// count, then hand over to glibc's allocator. Not for sanitizer builds, which replace them too.
struct AllocationCount {
  std::uint64_t all = 0;    // every allocation while counting
  std::uint64_t plugin = 0; // made by the plug-in's code: its own or the C++ library on its behalf
  std::string firstPluginCaller; // the plug-in function behind the first one, when there is one
};

// Counts the allocations made while work() runs. pluginAddress is any address inside the loaded
// plug-in (a global of it will do).
template <class Work> AllocationCount countAllocations(const void* pluginAddress, Work&& work);

void startCountingAllocations(const void* pluginAddress);
AllocationCount stopCountingAllocations();

template <class Work> AllocationCount countAllocations(const void* pluginAddress, Work&& work) {
  startCountingAllocations(pluginAddress);
  work();
  return stopCountingAllocations();
}
