// sim/core/child_process.h - another program started and waited for, on Linux: the one way the
// tools, tests and benchmarks run one.
// Errors: a program that cannot start returns false with `error` set; a wait says how it ended.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ChildSetup {
  std::filesystem::path folder{}; // where it runs; empty: where this process is
  std::string output{};           // its stdout into this file, made or emptied; empty: ours
  std::string errors{};           // its stderr likewise
  bool errorsToOutput = false;    // its stderr goes wherever its stdout goes
  bool pipeOutput = false;        // its stdout into a pipe, read by the caller
};

struct Child {
  pid_t pid = -1;
  int error = 0;       // errno of a start that failed
  int outputPipe = -1; // the pipe's read end, when asked for; the caller closes it
  bool started() const { return pid > 0; }
};

// argv[0] is the program: a path, or a bare name looked up in PATH. Relative file names of the
// setup mean the folder it runs in.
Child startChild(const std::vector<std::string>& argv, const ChildSetup& setup = {});

struct ChildEnd {
  bool ended = false;       // false while it runs (when only looked at), or on a failed wait
  bool interrupted = false; // the wait was cut short by a signal this process handles
  int exitCode = -1;        // when it exited by itself
  int signal = 0;           // when a signal ended it
  std::int64_t cpuMicroseconds = 0; // user and system time it used, once ended
};

enum class ChildWait { UntilItEnds, JustLook };
ChildEnd waitChild(pid_t pid, ChildWait how = ChildWait::UntilItEnds);
