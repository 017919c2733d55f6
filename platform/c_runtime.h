// platform/c_runtime.h - the C runtime calls the plug-in makes: msvcrt's in the DLL; on Linux the
// hosting process provides ones that behave as msvcrt's do, as it provides the Windows calls.
#pragma once
#include <cstdio>

#ifdef _WIN32
#include <cstdlib>
inline std::FILE* crtFopen(const char* path, const char* mode) { return std::fopen(path, mode); }
inline int crtFclose(std::FILE* file) { return std::fclose(file); }
inline double crtAtof(const char* text) { return std::atof(text); }
#else
// A file is closed by the runtime that opened it: the host's.
extern "C" {
std::FILE* crtFopen(const char* path, const char* mode); // a directory does not open
int crtFclose(std::FILE* file);
double crtAtof(const char* text); // decimal only; 'd' also starts an exponent
}
#endif
