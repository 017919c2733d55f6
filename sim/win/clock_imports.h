// sim/win/clock_imports.h - the clocks a plug-in may import from kernel32, each with the function
// of quillon-sim.exe that answers it from the run's virtual clock instead. check_dll_tables.cmake
// reads the names from here: quillon.asi may import no other clock.
// Errors: nothing here fails.
#pragma once

#define QUILLON_CLOCK_IMPORTS(X)                                                                   \
  X(GetTickCount, virtualTickCount)                                                                \
  X(GetTickCount64, virtualTickCount64)                                                            \
  X(GetSystemTimeAsFileTime, virtualSystemTime)                                                    \
  X(GetSystemTimePreciseAsFileTime, virtualSystemTime)                                             \
  X(QueryPerformanceCounter, virtualPerformanceCounter)                                            \
  X(QueryPerformanceFrequency, virtualPerformanceFrequency)
