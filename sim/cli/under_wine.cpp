// sim/cli/under_wine.cpp - `quillon-sim run --windows` on Linux: the same command given to
// quillon-sim.exe under Wine, so that the DLL players install gives the answer.
#include "sim/cli/under_wine.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "sim/core/interrupt.h"
#include "sim/core/child_process.h"
#include "sim/core/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

fs::path findWine() {
  if (const char* path = environment("PATH"))
    for (const char* start = path;; ++start) {
      const char* end = std::strchr(start, ':');
      const fs::path candidate =
          fs::path(std::string(start, end ? end : start + std::strlen(start))) / "wine64";
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      if (!end) break;
      start = end;
    }
  for (const char* candidate : {"/usr/lib/wine/wine64", "/usr/lib64/wine/wine64"})
    if (access(candidate, X_OK) == 0) return candidate;
  return {};
}

// QUILLON_SIM_EXE, else beside this program, else where the windows preset builds it beside the
// linux preset's build (build/linux/bin -> build/windows/bin).
fs::path findExe(const fs::path& self) {
  const fs::path folder = self.parent_path();
  const char* named = environment("QUILLON_SIM_EXE");
  for (const fs::path& candidate :
       named
           ? std::vector<fs::path>{named}
           : std::vector<fs::path>{folder / "quillon-sim.exe", folder.parent_path().parent_path() /
                                                                   "windows/bin/quillon-sim.exe"})
    if (fs::is_regular_file(candidate)) return candidate;
  return {};
}

fs::path winePrefix() {
  if (const char* prefix = environment("WINEPREFIX")) return prefix;
  if (const char* cache = environment("XDG_CACHE_HOME"))
    return fs::path(cache) / "quillon-sim/wine";
  const char* home = environment("HOME");
  return fs::path(home ? home : "/tmp") / ".cache/quillon-sim/wine";
}

// Runs a program to its end, its output thrown away; its exit code, or -1.
int runQuietly(const std::vector<std::string>& arguments) {
  const Child child = startChild(arguments, {.output = "/dev/null", .errors = "/dev/null"});
  return child.started() ? waitChild(child.pid).exitCode : -1;
}

// Runs Wine with quillon-sim.exe to its end, passing on Ctrl+C and SIGTERM as the console's Ctrl+C
// (Wine ends a Windows program at once on SIGTERM, with exit code 0): the .exe stops as the Linux
// build does. A SIGTERM is first written into the note the .exe reads, so that it exits 143 and
// says so in its files, as the Linux build does.
int runWine(const std::vector<std::string>& arguments) {
  watchInterrupts(); // without SA_RESTART: the wait below wakes for the signal
  TempDir notes(TempDir::StayOutside, "quillon-wine");
  if (notes.error().empty()) setenv(signalNoteVariable, notes.file("signal").c_str(), 1);
  const Child child = startChild(arguments);
  if (!child.started()) return -child.error;
  bool passedOn = false;
  ChildEnd end;
  for (;;) {
    if (interruptSignal() && !passedOn) {
      if (interruptSignal() != SIGINT) notes.write("signal", std::to_string(interruptSignal()));
      kill(child.pid, SIGINT);
      passedOn = true;
    }
    if ((end = waitChild(child.pid)).ended) break;
    if (!end.interrupted) return 2;
  }
  return end.signal ? 128 + end.signal : end.exitCode;
}

int fail(const std::string& message) {
  std::cerr << "quillon-sim: --windows: " << message << "\n";
  return 2;
}

} // namespace

int runUnderWine(int argc, char** argv, const fs::path& self) {
  const fs::path wine = findWine();
  if (wine.empty()) return fail("no wine64 found (in PATH or /usr/lib/wine): install wine64");
  const fs::path exe = findExe(self);
  if (const char* named = environment("QUILLON_SIM_EXE"); named && exe.empty())
    return fail(std::string("QUILLON_SIM_EXE names ") + named + ", which is no file");
  if (exe.empty())
    return fail("no quillon-sim.exe beside " + self.string() +
                " or in the windows preset's build: build it (scripts/build windows) or name it "
                "with QUILLON_SIM_EXE");

  // Wine quiet, without its Mono and Gecko installers and without windows.
  const fs::path prefix = winePrefix();
  setenv("WINEPREFIX", prefix.c_str(), 1);
  setenv("WINEDEBUG", "-all", 0);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 0);
  unsetenv("DISPLAY");
  // Wine stamps a prefix it has made; the registry alone is written only when the first run's
  // Wine server ends, and would call every run until then the first.
  if (!fs::exists(prefix / ".update-timestamp") && !fs::exists(prefix / "system.reg")) {
    std::cerr << "quillon-sim: making a Wine prefix in " << prefix.string()
              << " (the first time only: a few seconds)\n";
    std::error_code ignored;
    fs::create_directories(prefix.parent_path(), ignored);
    if (runQuietly({wine.string(), "wineboot", "--init"}) != 0)
      return fail("wine64 wineboot --init could not make a Wine prefix in " + prefix.string());
  }

  std::vector<std::string> arguments = {wine.string(), exe.string()};
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--windows") != 0) arguments.push_back(argv[i]);
  const int code = runWine(arguments); // quillon-sim.exe's output and exit code are the answer
  return code >= 0 ? code : fail("cannot start " + wine.string() + ": " + std::strerror(-code));
}
