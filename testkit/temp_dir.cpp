// testkit/temp_dir.cpp - makes, enters, fills and removes a temporary directory.
#include "testkit/temp_dir.h"

#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

// A name no other process or object has taken: created here, or tried again.
fs::path freshDirectory(std::string_view prefix) {
  static std::mt19937_64 random{std::random_device{}()};
  for (;;) {
    const fs::path path =
        fs::temp_directory_path() / (std::string(prefix) + "-" + std::to_string(random()));
    if (fs::create_directory(path)) return path;
  }
}

} // namespace

TempDir::TempDir(Entry entry, std::string_view prefix) : path_(freshDirectory(prefix)) {
  if (entry == StayOutside) return;
  previous_ = fs::current_path();
  fs::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ignored; // a folder left behind is not worth a crash
  if (!previous_.empty()) fs::current_path(previous_, ignored);
  fs::remove_all(path_, ignored);
}

std::string TempDir::write(std::string_view name, std::string_view contents) {
  const fs::path path = file(name);
  fs::remove_all(path);
  std::ofstream(path, std::ios::binary).write(contents.data(), contents.size());
  return path.string();
}

void TempDir::clear() {
  for (const fs::directory_entry& entry : fs::directory_iterator(path_))
    fs::remove_all(entry.path());
}

void TempDir::removeIni() { fs::remove_all(iniPath()); }

void TempDir::makeIniDirectory() {
  removeIni();
  fs::create_directory(iniPath());
}
