// fuzz/profile_fuzzer.cpp - GetPrivateProfileStringA on arbitrary file bytes, section, key,
// default and buffer size: the copy fits its buffer, ends in a NUL, its length is returned, and
// on short files it equals the plain reading of the rules.
#include <cstring>
#include <fstream>
#include <memory>

#include "fuzz/support/profile_reference.h"
#include "fuzz/support/verdict.h"
#include "platform/windows_calls.h"
#include "testkit/bytes.h"

namespace {
const std::string iniPath = scratchFile("quillon-profile-fuzz.ini");
constexpr std::size_t referenceLimit = 256; // the reference is slow on long files
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader bytes(data, size);
  const std::uint8_t nulls = bytes.byte(); // which pointers are null, one bit each
  const std::string section = bytes.text(16, '\n'), key = bytes.text(16, '\n');
  const std::string fallback = bytes.text(16, '\n');
  const auto bufferSize = static_cast<std::uint32_t>(bytes.below(40));
  const std::string file = bytes.rest();
  std::ofstream(iniPath, std::ios::binary | std::ios::trunc).write(file.data(), file.size());

  // Exactly bufferSize bytes, so AddressSanitizer sees a write past the end.
  const auto buffer = std::make_unique<char[]>(bufferSize);
  std::memset(buffer.get(), 'X', bufferSize);
  const char* sectionArg = nulls & 1 ? nullptr : section.c_str();
  const char* keyArg = nulls & 2 ? nullptr : key.c_str();
  const char* defaultArg = nulls & 4 ? nullptr : fallback.c_str();
  char* bufferArg = nulls & 8 ? nullptr : buffer.get();
  const std::uint32_t length = GetPrivateProfileStringA(sectionArg, keyArg, defaultArg, bufferArg,
                                                        bufferSize, iniPath.c_str());

  if (!bufferArg || bufferSize == 0) {
    if (length != 0)
      reportBrokenProperty("nothing to copy into, yet returned " + std::to_string(length));
    return 0;
  }
  if (length >= bufferSize) reportBrokenProperty("returned length does not fit the buffer");
  if (buffer[length] != '\0') reportBrokenProperty("copy is not NUL-terminated at its length");
  if (std::strlen(buffer.get()) != length)
    reportBrokenProperty("returned length is not the copy's");
  if (file.size() > referenceLimit) return 0;
  const std::string expected =
      referenceProfileValue(file, sectionArg, keyArg, defaultArg, bufferSize);
  if (expected != std::string(buffer.get(), length))
    reportBrokenProperty("read \"" + std::string(buffer.get(), length) + "\", the rules give \"" +
                         expected + "\"");
  return 0;
}
