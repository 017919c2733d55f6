// sim/core/temp_dir.h - a fresh directory under the system's temporary folder, readable by its
// owner only, gone with everything in it when the object goes; entered, it is the process's
// working directory meanwhile. The one place the plug-in runs of quillon-sim, the tests, the
// fuzzers and the benchmarks keep their quillon.ini.
// Errors: a folder that cannot be made or entered leaves error() saying why; nothing throws.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

class TempDir {
public:
  enum Entry { Enter, StayOutside };
  explicit TempDir(Entry entry = Enter, std::string_view prefix = "quillon");
  ~TempDir(); // back to the caller's working directory first, when it was entered
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Why the directory could not be made or entered; empty when all is well.
  const std::string& error() const { return error_; }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path file(std::string_view name) const { return path_ / name; }
  // Replaces whatever stands at the name (a directory included); false if it cannot be written.
  bool write(std::string_view name, std::string_view contents);
  void clear(); // empty again, as if fresh

  std::filesystem::path iniPath() const { return file("quillon.ini"); }
  bool writeIni(std::string_view contents) { return write("quillon.ini", contents); }
  bool copyIni(const std::filesystem::path& from); // the file's bytes as they are
  void removeIni();
  void makeIniDirectory(); // a directory where the file should be

private:
  std::filesystem::path path_, previous_;
  std::string error_;
};
