// sim/core/child_process.cpp - posix_spawn with the child's folder and output set up, and wait4.
#include "sim/core/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

// Any failure leaves pid at -1 and error holding the error number from pipe2 or posix_spawnp, so
// callers test started() rather than error.
Child startChild(const std::vector<std::string>& argv, const ChildSetup& setup) {
  Child child;
  int pipeEnds[2] = {-1, -1};
  // Close-on-exec, so no other child holds the write end and keeps the reader from its end.
  if (setup.pipeOutput && pipe2(pipeEnds, O_CLOEXEC) != 0) {
    child.error = errno;
    return child;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!setup.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, setup.folder.c_str());
  // Output files are created when missing and emptied when present, with mode 0644 before the
  // umask.
  const int made = O_WRONLY | O_CREAT | O_TRUNC;
  if (setup.pipeOutput)
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  else if (!setup.output.empty())
    posix_spawn_file_actions_addopen(&actions, 1, setup.output.c_str(), made, 0644);
  // File actions run in order, so this dup follows the stdout action and stderr goes wherever
  // stdout was sent: the pipe, the file, or this process's own stdout.
  if (setup.errorsToOutput)
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  else if (!setup.errors.empty())
    posix_spawn_file_actions_addopen(&actions, 2, setup.errors.c_str(), made, 0644);

  std::vector<char*> words;
  for (const std::string& word : argv)
    words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  // posix_spawnp looks argv[0] up in PATH when it has no slash, and returns the error number
  // rather than setting errno.
  child.error = posix_spawnp(&child.pid, words[0], &actions, nullptr, words.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (child.error) child.pid = -1;
  // The parent drops its write end so the reader sees end-of-file once the child exits; on a
  // failed start the read end is closed too and outputPipe stays -1.
  if (setup.pipeOutput) {
    close(pipeEnds[1]);
    if (child.started())
      child.outputPipe = pipeEnds[0];
    else
      close(pipeEnds[0]);
  }
  return child;
}

ChildEnd waitChild(pid_t pid, ChildWait how) {
  ChildEnd end;
  int status = 0;
  rusage usage{};
  const pid_t waited = wait4(pid, &status, how == ChildWait::JustLook ? WNOHANG : 0, &usage);
  // With JustLook, wait4 returns 0 while the child still runs; a failed wait other than EINTR also
  // comes back with ended false.
  if (waited != pid) {
    end.interrupted = waited < 0 && errno == EINTR;
    return end;
  }
  end.ended = true;
  if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  // User plus system time, e.g. 1 s 200000 µs user and 0 s 300000 µs system give 1500000.
  end.cpuMicroseconds = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * std::int64_t{1000000} +
                        usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  return end;
}
