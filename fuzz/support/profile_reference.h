// fuzz/support/profile_reference.h - the profile-string reading rules written out plainly, as
// the oracle the real reader is checked against on short files.
#pragma once
#include <cstdint>
#include <string>

// What GetPrivateProfileStringA should leave in a buffer of bufferSize bytes (without its NUL)
// for this file text; null section, key or default behave as the real reader's do.
std::string referenceProfileValue(const std::string& fileText, const char* section, const char* key,
                                  const char* defaultValue, std::uint32_t bufferSize);
