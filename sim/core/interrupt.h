// sim/core/interrupt.h - Ctrl+C and SIGTERM end a run cleanly: the handler only notes the signal,
// and the run looks at the note between frames, the host within a frame the plug-in spins in.
// Errors: nothing here fails.
#pragma once

// From now on SIGINT and SIGTERM (on Windows: the console's Ctrl+C, Ctrl+Break and close) are
// noted instead of ending the process.
void watchInterrupts();
// 0, or the signal noted: SIGINT (2; Ctrl+C, Ctrl+Break) or SIGTERM (15; a close or shutdown).
int interruptSignal();
// run --windows passes a SIGTERM on to quillon-sim.exe as a Ctrl+C, Wine's only way in, having
// first written the signal's number into the file this variable names (a Linux path): the .exe
// then notes the SIGTERM it stands for.
inline constexpr char signalNoteVariable[] = "QUILLON_SIM_SIGNAL_NOTE";
// What an interrupted command exits with: 128 + the signal, as a shell reports a killed one.
inline int interruptedExitCode(int signal) { return 128 + signal; }
