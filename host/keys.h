// host/keys.h - the Windows virtual-key codes the plug-in and its tools name.
#pragma once
#include <cstdint>

// X(name, code): the keys quillon.ini may name as the on/off key, in the order the settings
// reader scans them: F1-F12, then NUMPAD0-NUMPAD9.
// clang-format off
#define QUILLON_ACTIVATION_KEYS(X)                                                                 \
  X(F1, 0x70) X(F2, 0x71) X(F3, 0x72) X(F4, 0x73) X(F5, 0x74) X(F6, 0x75)                          \
  X(F7, 0x76) X(F8, 0x77) X(F9, 0x78) X(F10, 0x79) X(F11, 0x7A) X(F12, 0x7B)                       \
  X(NUMPAD0, 0x60) X(NUMPAD1, 0x61) X(NUMPAD2, 0x62) X(NUMPAD3, 0x63) X(NUMPAD4, 0x64)             \
  X(NUMPAD5, 0x65) X(NUMPAD6, 0x66) X(NUMPAD7, 0x67) X(NUMPAD8, 0x68) X(NUMPAD9, 0x69)
// clang-format on

#define QUILLON_KEY_CONSTANT(name, code) inline constexpr std::uint32_t key##name = code;
QUILLON_ACTIVATION_KEYS(QUILLON_KEY_CONSTANT)
#undef QUILLON_KEY_CONSTANT

// The boost keys, and a letter the tools press that the plug-in ignores.
inline constexpr std::uint32_t keyShift = 0x10, keyA = 0x41, keyW = 0x57;
