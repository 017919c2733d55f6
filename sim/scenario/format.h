// sim/scenario/format.h - numbers and game text as plain text, written by the same code on every
// build (never the C runtime's printf), so the Linux and Windows runners give the same bytes.
// Errors: nothing here fails.
#pragma once
#include <cstdint>
#include <string>

std::string fixedText(double value, int decimals);        // printf's %.Nf
std::string generalText(double value, int precision = 6); // printf's %g (%.4g with 4)
std::string shortestText(double value);   // the shortest text that reads back as the same double
std::string floatText(float value);       // shortest text that reads back as the same float; "null"
                                          // for NaN and infinity (not JSON)
std::string hexText(std::uint32_t value); // printf's 0x%02X
std::string padLeft(std::string text, std::size_t width);

std::string formatSeconds(double seconds);    // "4.950"
std::string formatKmh(float metresPerSecond); // "79"
const char* onOffText(bool on);               // a switch: "on" or "off"
const char* boostKeysText(bool useWKey);      // the keyboard's boost: "Shift+W" or "Shift"

// "QUILLON ACTIVATED\n~g~[v 0.4]" -> "QUILLON ACTIVATED | [v 0.4]": colour codes out, one line.
std::string plainText(const std::string& gameText);
