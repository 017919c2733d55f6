// tests/reliability/soak_main.cpp - quillon-soak: the full soak, 10 million passes by default.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/reliability/soak.h"

int main(int argc, char** argv) {
  // Only the first argument is checked for digits; more than two arguments, or a non-numeric pass
  // count, prints the usage line and exits with 2.
  if (argc > 3 ||
      (argc > 1 && std::string(argv[1]).find_first_not_of("0123456789") != std::string::npos)) {
    std::fprintf(stderr, "usage: quillon-soak [passes (10000000)] [warm-up passes (100000)]\n");
    return 2;
  }
  const std::uint64_t passes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
  const std::uint64_t warmUp = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100000;
  // Printed first, so the output's buffer is in place before the heap is measured.
  std::printf("soak: %llu passes, the heap measured after %llu\n",
              static_cast<unsigned long long>(passes), static_cast<unsigned long long>(warmUp));
  std::fflush(stdout);
  const SoakReport report = runSoak(passes, warmUp, [](std::uint64_t done) {
    std::printf("  %llu passes...\n", static_cast<unsigned long long>(done));
    std::fflush(stdout);
  });
  std::fputs(describe(report).c_str(), stdout);
  // Passing means no rule broke, the refill rule held at the top and the heap did not grow after
  // warm-up; anything else exits with 1.
  const bool flat = report.heapAtEnd <= report.heapAfterWarmUp;
  if (!flat) std::puts("memory grew after warm-up");
  return report.problem.empty() && report.refillRuleAtTop && flat ? 0 : 1;
}
