// sim/scenario/suggest.h - "did you mean ...?" for a misspelt name.
// Errors: nothing here fails.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The candidate closest to word (ignoring case, at most two edits away), or empty.
std::string closestName(std::string_view word, const std::vector<std::string>& candidates);
// "; did you mean \"closest\"?" to end a message about a misspelt name, or empty.
std::string didYouMean(std::string_view word, const std::vector<std::string>& candidates);
// Every native's name, for suggestions.
std::vector<std::string> nativeNames();
