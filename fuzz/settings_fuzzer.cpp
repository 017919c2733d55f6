// fuzz/settings_fuzzer.cpp - the settings read on arbitrary file bytes: every field of the list
// ends as the file's value decides, and a key is the one it had or a code of the key table.
#include <bit>
#include <cstring>
#include <fstream>
#include <type_traits>

#include "fuzz/support/verdict.h"
#include "platform/c_runtime.h"
#include "platform/windows_calls.h"
#include "settings/settings.h"
#include "testkit/bytes.h"

namespace {

const std::string iniPath = scratchFile("quillon-settings-fuzz.ini");

std::string valueOf(const char* key) {
  char value[32];
  GetPrivateProfileStringA("CONFIGURATION", key, "", value, sizeof value, iniPath.c_str());
  return value;
}

// The field as the file's value decides it, by the field's type: a key name (else the key it
// had), a switch that only "1" turns on, a number as the DLL's runtime reads it.
void expectRead(const char* key, std::uint32_t actual, std::uint32_t before) {
  const std::string name = valueOf(key);
  std::uint32_t expected = before;
  for (int row = 0; row < keyNameCount; ++row)
    if (name == keyNames[row]) expected = keyCodes[row];
  if (actual != expected)
    reportBrokenProperty(std::string(key) + " " + std::to_string(actual) + " for \"" + name + "\"");
}

void expectRead(const char* key, bool actual, bool) {
  const std::string value = valueOf(key);
  if (actual != (value == "1"))
    reportBrokenProperty(std::string(key) + " is " + (actual ? "true" : "false") + " for \"" +
                         value + "\"");
}

void expectRead(const char* key, float actual, float) {
  const std::string text = valueOf(key);
  const float expected = static_cast<float>(crtAtof(text.c_str()));
  if (std::bit_cast<std::uint32_t>(expected) != std::bit_cast<std::uint32_t>(actual))
    reportBrokenProperty(std::string(key) + " " + std::to_string(actual) + " for \"" + text +
                         "\"");
}

template <class Field, class Type> constexpr bool is = std::is_same_v<Field, Type>;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader bytes(data, size);
  // Whatever it held before, so an unwritten field shows: the key codes, then a byte of
  // switches (one bit each, in the list's order), then the numbers.
  Settings settings;
#define QUILLON_FUZZ_KEY(key, field, Type, initial)                                                \
  if constexpr (is<Type, std::uint32_t>) settings.field = bytes.u32();
  QUILLON_SETTINGS(QUILLON_FUZZ_KEY)
#undef QUILLON_FUZZ_KEY
  const std::uint8_t flags = bytes.byte();
  unsigned bit = 0;
#define QUILLON_FUZZ_SWITCH(key, field, Type, initial)                                             \
  if constexpr (is<Type, bool>) settings.field = flags & (1u << bit++);
  QUILLON_SETTINGS(QUILLON_FUZZ_SWITCH)
#undef QUILLON_FUZZ_SWITCH
#define QUILLON_FUZZ_NUMBER(key, field, Type, initial)                                             \
  if constexpr (is<Type, float>) settings.field = bytes.rawFloat();
  QUILLON_SETTINGS(QUILLON_FUZZ_NUMBER)
#undef QUILLON_FUZZ_NUMBER
  const Settings before = settings;
  const std::string file = bytes.rest();
  std::ofstream(iniPath, std::ios::binary | std::ios::trunc).write(file.data(), file.size());

  readSettingsFile(settings, iniPath.c_str());

#define QUILLON_FUZZ_CHECK(key, field, Type, initial)                                              \
  expectRead(#key, settings.field, before.field);
  QUILLON_SETTINGS(QUILLON_FUZZ_CHECK)
#undef QUILLON_FUZZ_CHECK
  return 0;
}
