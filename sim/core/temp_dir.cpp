// sim/core/temp_dir.cpp - makes, enters, fills and removes a temporary directory, reporting
// failures instead of throwing them.
#include "sim/core/temp_dir.h"

#include <cerrno>
#include <fstream>
#include <random>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

// Made for its owner alone from the start: a run's files are nobody else's to read while it
// runs. (On Windows a folder under the user's own temporary folder is the user's already.)
bool makeOwnDirectory(const fs::path& path, std::error_code& code) {
#ifdef _WIN32
  return fs::create_directory(path, code);
#else
  code.clear();
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) code.assign(errno, std::generic_category());
  return false;
#endif
}

} // namespace

TempDir::TempDir(Entry entry, std::string_view prefix) {
  std::error_code code;
  const fs::path base = fs::temp_directory_path(code);
  if (code) {
    error_ = "cannot find a temporary folder: " + code.message();
    return;
  }
  // A name no other process or object has taken: made here, or another tried.
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const fs::path candidate = base / (std::string(prefix) + "-" + std::to_string(random()));
    if (makeOwnDirectory(candidate, code)) path_ = candidate;
    if (code) break;
  }
  if (path_.empty()) {
    error_ = "cannot make a temporary directory in " + base.string() + ": " + code.message();
    return;
  }
  if (entry == StayOutside) return;
  previous_ = fs::current_path(code);
  fs::current_path(path_, code);
  if (code) error_ = "cannot enter " + path_.string() + ": " + code.message();
}

TempDir::~TempDir() {
  std::error_code ignored; // a folder left behind is not worth a crash
  if (!previous_.empty()) fs::current_path(previous_, ignored);
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

bool TempDir::write(std::string_view name, std::string_view contents) {
  const fs::path path = file(name);
  std::error_code ignored;
  fs::remove_all(path, ignored);
  std::ofstream out(path, std::ios::binary);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  return static_cast<bool>(out);
}

void TempDir::clear() {
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_, ignored))
    fs::remove_all(entry.path(), ignored);
}

bool TempDir::copyIni(const fs::path& from) {
  std::error_code code;
  fs::copy_file(from, iniPath(), fs::copy_options::overwrite_existing, code);
  return !code;
}

void TempDir::removeIni() {
  std::error_code ignored;
  fs::remove_all(iniPath(), ignored);
}

void TempDir::makeIniDirectory() {
  removeIni();
  std::error_code ignored;
  fs::create_directory(iniPath(), ignored);
}
