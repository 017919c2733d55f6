// sim/core/catalogue.cpp - natives found by name.
#include "sim/core/catalogue.h"

#include <algorithm>

// Linear search by name over the whole catalogue; a repeated name yields its earliest entry, an
// unknown one null.
const NativeInfo* findNative(std::string_view name) {
  const auto found = std::find_if(std::begin(nativeCatalogue), std::end(nativeCatalogue),
                                  [&](const NativeInfo& info) { return info.name == name; });
  return found == std::end(nativeCatalogue) ? nullptr : found;
}
