// fuzz/support/verdict.h - how a fuzzer reports a broken property: a message, then an abort that
// libFuzzer records as a finding with the input that caused it.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

[[noreturn]] inline void reportBrokenProperty(const std::string& what) {
  std::fprintf(stderr, "\nbroken property: %s\n", what.c_str());
  std::abort();
}

// Writes bytes to a file of this process's own, for readers that take a path.
inline std::string scratchFile(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name + "-" + std::to_string(::getpid());
}
