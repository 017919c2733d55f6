// sim/core/user_path.h - a path given on the command line: what the user typed, kept for what is
// printed (both builds print the same), and the file it means, fixed when the line is read,
// since a run works in a folder of its own. Text inside is UTF-8 on both builds: utf8Path and
// utf8Text are the one crossing between that text and a std::filesystem path (on Windows a
// narrow string would otherwise be read in the system's code page, and a folder named Jürgen
// or Модс would not be found).
// Errors: nothing here fails (text that is not UTF-8 makes a path that names no file).
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// The file UTF-8 text names.
inline std::filesystem::path utf8Path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
// A path as UTF-8 text, for messages and for the next utf8Path.
inline std::string utf8Text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class UserPath {
public:
  UserPath() = default;
  // Implicit, so that CLI11 fills an option of this type from its text.
  UserPath(std::string typed) : typed_(std::move(typed)) {
    std::error_code ignored; // no current folder: the path as typed is the best there is
    if (!typed_.empty()) resolved_ = std::filesystem::absolute(utf8Path(typed_), ignored);
    if (resolved_.empty()) resolved_ = utf8Path(typed_);
  }
  UserPath(const char* typed) : UserPath(std::string(typed)) {}

  bool empty() const { return typed_.empty(); }
  const std::string& typed() const { return typed_; }              // for messages
  const std::filesystem::path& file() const { return resolved_; }  // for opening
  std::string fileText() const { return utf8Text(resolved_); }

private:
  std::string typed_;
  std::filesystem::path resolved_;
};
