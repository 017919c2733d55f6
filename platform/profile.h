// platform/profile.h - the profile reader's own view of a file, line by line, for tools that
// explain what GetPrivateProfileStringA reads from it and why.
#pragma once
#include <cstddef>
#include <functional>
#include <string_view>

struct ProfileLine {
  std::size_t number = 0;       // in the file, from 1
  bool isSection = false;       // a "[name]" line
  std::string_view section;     // its name, or the section a key line stands in (empty: before any)
  std::string_view name;        // of a key line, blanks trimmed (its value is the reader's to say)
  bool hasEquals = false;
};

// Reads the file as the reader does (whole, a byte-order mark's encoding turned into Windows-1252)
// and hands over every non-blank line in order; false when it cannot be read.
bool walkProfile(const char* path, const std::function<void(const ProfileLine&)>& see);

// Whether a name in the file is the one wanted, as the reader compares them: ASCII letters
// without regard to case, and the name in the file ends at a NUL byte.
bool sameProfileName(std::string_view stored, std::string_view wanted);
