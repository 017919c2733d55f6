// sim/scenario/suggest.cpp - "did you mean": the closest name by edit distance, ignoring case.
#include "sim/scenario/suggest.h"

#include <algorithm>
#include <cctype>

#include "host/native_list.h"

namespace {

// Levenshtein distance kept in one row, ignoring case; diagonal holds the previous row's value at
// j-1 before it is overwritten. For example, "Shfit" against "shift" gives 2.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      const std::size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = row[j];
      row[j] = next;
    }
  }
  return row[b.size()];
}

} // namespace

std::string closestName(std::string_view word, const std::vector<std::string>& candidates) {
  std::string best;
  // Only distances from 0 to 2 are accepted; on a tie, the strict comparison keeps the earlier
  // candidate.
  std::size_t bestDistance = 3; // more than two edits is a different word
  for (const std::string& candidate : candidates) {
    const std::size_t distance = editDistance(word, candidate);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = candidate;
    }
  }
  return best;
}

std::string didYouMean(std::string_view word, const std::vector<std::string>& candidates) {
  const std::string guess = closestName(word, candidates);
  // Empty when no candidate lies within two edits, so callers can append it without checking.
  return guess.empty() ? "" : "; did you mean \"" + guess + "\"?";
}

std::vector<std::string> nativeNames() {
  std::vector<std::string> names;
  // Names come in catalogue order, so ties in closestName favour the earlier entry.
  for (const NativeInfo& info : nativeCatalogue)
    names.push_back(info.name);
  return names;
}
