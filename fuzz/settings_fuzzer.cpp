// fuzz/settings_fuzzer.cpp - the settings read on arbitrary file bytes: every field ends as the
// file's value decides, and the activation key is the one it had or a code of the key table.
#include <bit>
#include <cstring>
#include <fstream>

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

void expectFlag(const char* key, bool actual) {
  const std::string value = valueOf(key);
  if (actual != (value == "1"))
    reportBrokenProperty(std::string(key) + " is " + (actual ? "true" : "false") + " for \"" +
                         value + "\"");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader bytes(data, size);
  Settings settings; // whatever it held before, so an unwritten field shows
  settings.activationKey = bytes.u32();
  const std::uint8_t flags = bytes.byte();
  settings.infiniteNitro = flags & 1;
  settings.screenEffect = flags & 2;
  settings.soundEffect = flags & 4;
  settings.useWKey = flags & 8;
  settings.allVehicles = flags & 16;
  settings.maxVel = bytes.rawFloat();
  const std::uint32_t keyBefore = settings.activationKey;
  const std::string file = bytes.rest();
  std::ofstream(iniPath, std::ios::binary | std::ios::trunc).write(file.data(), file.size());

  readSettingsFile(settings, iniPath.c_str());

  const std::string keyName = valueOf("activateKeyScript");
  std::uint32_t expectedKey = keyBefore;
  for (int row = 0; row < keyNameCount; ++row)
    if (keyName == keyNames[row]) expectedKey = keyCodes[row];
  if (settings.activationKey != expectedKey)
    reportBrokenProperty("activationKey " + std::to_string(settings.activationKey) + " for \"" +
                         keyName + "\"");
  expectFlag("infiniteNitro", settings.infiniteNitro);
  expectFlag("screenEffect", settings.screenEffect);
  expectFlag("soundEffect", settings.soundEffect);
  expectFlag("useWKey", settings.useWKey);
  expectFlag("allVehicles", settings.allVehicles);
  const std::string maxVelText = valueOf("maxVel");
  const float maxVel = static_cast<float>(crtAtof(maxVelText.c_str()));
  if (std::bit_cast<std::uint32_t>(maxVel) != std::bit_cast<std::uint32_t>(settings.maxVel))
    reportBrokenProperty("maxVel " + std::to_string(settings.maxVel) + " for \"" + maxVelText +
                         "\"");
  return 0;
}
