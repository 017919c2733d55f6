// sim/core/interrupt.cpp - notes SIGINT and SIGTERM (console control events on Windows) for the
// run to stop at the next frame; nothing else is done in the handler.
#include "sim/core/interrupt.h"

#include "sim/core/driven_host.h"

#include <csignal>
#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <string>
#endif

namespace {

volatile std::sig_atomic_t noted = 0;

#ifdef _WIN32
// The signal a Ctrl+C stands for: SIGTERM when run --windows passed one on and said so in the
// file its variable names; SIGINT otherwise. Under Wine only (its own call names the file).
int signalOfCtrlC() {
  const std::wstring name(signalNoteVariable, signalNoteVariable + sizeof signalNoteVariable - 1);
  wchar_t value[4096];
  const DWORD length = GetEnvironmentVariableW(name.c_str(), value, 4096);
  using DosName = wchar_t*(CDECL*)(const char*);
  const auto dosName = reinterpret_cast<DosName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (length == 0 || length >= 4096 || !dosName) return SIGINT;
  char unixPath[3 * 4096];
  if (!WideCharToMultiByte(CP_UTF8, 0, value, -1, unixPath, sizeof unixPath, nullptr, nullptr))
    return SIGINT;
  wchar_t* path = dosName(unixPath);
  if (!path) return SIGINT;
  const HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HeapFree(GetProcessHeap(), 0, path);
  if (file == INVALID_HANDLE_VALUE) return SIGINT;
  char text[8] = {};
  DWORD got = 0;
  ReadFile(file, text, sizeof text - 1, &got, nullptr);
  CloseHandle(file);
  return std::atoi(text) == SIGTERM ? SIGTERM : SIGINT;
}

BOOL WINAPI noteControl(DWORD event) {
  // Wine runs a handler in a thread of its own: it may read a file.
  noted = event == CTRL_C_EVENT ? signalOfCtrlC() : event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
  // A close ends the process when this returns: let the run write its files first.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(INFINITE);
  return TRUE;
}
#else
extern "C" void noteSignal(int signal) { noted = signal; }
#endif

} // namespace

void watchInterrupts() {
  runInterrupted = &interruptSignal; // a frame the plug-in never ends looks too
#ifdef _WIN32
  SetConsoleCtrlHandler(noteControl, TRUE);
#else
  struct sigaction action = {}; // no SA_RESTART: a wait for a child wakes for the signal
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
#endif
}

int interruptSignal() { return noted; }
