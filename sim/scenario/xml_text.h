// sim/scenario/xml_text.h - text made safe to stand inside XML: JUnit reports, SVG plots.
// Errors: nothing here fails.
#pragma once
#include <string>

// Markup characters escaped, and control characters (not allowed in XML 1.0) shown as '?'.
inline std::string xmlText(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      out += c < 0x20 && c != '\t' ? '?' : static_cast<char>(c);
    }
  }
  return out;
}
