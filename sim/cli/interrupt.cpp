// sim/cli/interrupt.cpp - notes SIGINT and SIGTERM (console control events on Windows) for the
// run to stop at the next frame; nothing else is done in the handler.
#include "sim/cli/interrupt.h"

#include <csignal>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

volatile std::sig_atomic_t noted = 0;

#ifdef _WIN32
BOOL WINAPI noteControl(DWORD event) {
  noted = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
  // A close ends the process when this returns: let the run write its files first.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(INFINITE);
  return TRUE;
}
#else
extern "C" void noteSignal(int signal) { noted = signal; }
#endif

} // namespace

void watchInterrupts() {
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
