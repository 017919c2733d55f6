// sim/core/user_path.h - a path given on the command line: what the user typed, kept for what is
// printed (both builds print the same), and the file it means, fixed when the line is read,
// since a run works in a folder of its own.
// Errors: nothing here fails.
#pragma once
#include <filesystem>
#include <string>
#include <system_error>

class UserPath {
public:
  UserPath() = default;
  // Implicit, so that CLI11 fills an option of this type from its text.
  UserPath(std::string typed) : typed_(std::move(typed)) {
    std::error_code ignored; // no current folder: the path as typed is the best there is
    if (!typed_.empty()) resolved_ = std::filesystem::absolute(typed_, ignored);
    if (resolved_.empty()) resolved_ = typed_;
  }
  UserPath(const char* typed) : UserPath(std::string(typed)) {}

  bool empty() const { return typed_.empty(); }
  const std::string& typed() const { return typed_; }              // for messages
  const std::filesystem::path& file() const { return resolved_; }  // for opening
  std::string fileText() const { return resolved_.string(); }

private:
  std::string typed_;
  std::filesystem::path resolved_;
};
