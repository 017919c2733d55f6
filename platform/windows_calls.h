// platform/windows_calls.h - the two Windows calls the plug-in makes, on either platform.
#pragma once
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
// On Linux the process hosting the plug-in provides these, as kernel32 does on Windows.
extern "C" {
std::uint32_t GetTickCount();
std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* defaultValue, char* buffer, std::uint32_t size,
                                       const char* path);
}
#endif
