// sim/core/output_file.cpp - outputs written beside their targets and renamed into place, with the
// system's own calls: exclusive creation and one-step replacement are not in the C++ library,
// and its streams keep no cause when a write fails.
#include "sim/core/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t bufferBytes = 1 << 16;

std::string errnoText(int number) { return std::generic_category().message(number); }

#ifdef _WIN32
int openInPlace(const fs::path& path) { return _wopen(path.c_str(), _O_WRONLY | _O_BINARY); }
int createNew(const fs::path& path) {
  return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}
int writeSome(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(size));
}
int closeFile(int fd) { return _close(fd); }
// Replaces the target in one step; empty, or why not.
std::string replaceWith(const fs::path& from, const fs::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
  return std::system_category().message(static_cast<int>(GetLastError()));
}
bool sameName(const fs::path& a, const fs::path& b) { // as the file system compares them
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}
#else
int openInPlace(const fs::path& path) { return ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY); }
int createNew(const fs::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
}
int writeSome(int fd, const char* data, std::size_t size) {
  return static_cast<int>(::write(fd, data, size));
}
int closeFile(int fd) { return ::close(fd); }
std::string replaceWith(const fs::path& from, const fs::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? std::string() : errnoText(errno);
}
bool sameName(const fs::path& a, const fs::path& b) { return a.native() == b.native(); }
#endif

// A device or a pipe: written as it is, never replaced, and no other file's twin.
bool isSpecial(const fs::file_status& status) {
  return fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

// The same file: by identity for files there are; by the folder's identity and the name, as the
// file system compares names, for files still to be made.
bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code code;
  const bool aThere = fs::exists(a, code), bThere = fs::exists(b, code);
  if (aThere || bThere) return aThere && bThere && fs::equivalent(a, b, code);
  return sameName(a.filename(), b.filename()) &&
         fs::equivalent(a.parent_path(), b.parent_path(), code);
}

bool special(const UserPath& file) {
  std::error_code code;
  return isSpecial(fs::status(file.file(), code));
}

fs::path unpredictableName(const fs::path& target) {
  std::random_device random;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%08x%08x", static_cast<unsigned>(random()),
                static_cast<unsigned>(random()));
  fs::path name = ".";
  name += target.filename();
  name += std::string(".") + digits + ".tmp";
  return name;
}

} // namespace

// A file descriptor's buffer that keeps the first failure's errno.
class OutputFile::Buffer final : public std::streambuf {
public:
  Buffer() : data_(new char[bufferBytes]) { setp(data_.get(), data_.get() + bufferBytes); }
  ~Buffer() override { close(); }

  void attach(int fd, fs::path temporary, fs::path target) {
    fd_ = fd;
    failed_ = 0;
    temporary_ = std::move(temporary);
    target_ = std::move(target);
    setp(data_.get(), data_.get() + bufferBytes);
  }
  bool isOpen() const { return fd_ >= 0; }
  int failed() const { return failed_; }
  const fs::path& temporary() const { return temporary_; } // empty: written in place
  const fs::path& target() const { return target_; }

  bool finish() {
    const bool drained = drain();
    return close() && drained;
  }
  void abandon() { // what is not yet written is dropped
    setp(data_.get(), data_.get() + bufferBytes);
    close();
  }
  void forgetTemporary() { temporary_.clear(); }

protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return drain() ? 0 : -1; }

private:
  // Writes the buffer out; after a failure, what is written is dropped.
  bool drain() {
    const char* at = pbase();
    while (fd_ >= 0 && !failed_ && at < pptr()) {
      const int wrote = writeSome(fd_, at, static_cast<std::size_t>(pptr() - at));
      if (wrote > 0)
        at += wrote;
      else if (wrote < 0 && errno == EINTR)
        continue;
      else
        failed_ = wrote < 0 ? errno : ENOSPC;
    }
    setp(data_.get(), data_.get() + bufferBytes);
    return fd_ >= 0 && !failed_;
  }
  bool close() {
    if (fd_ < 0) return true;
    const int closed = closeFile(fd_);
    fd_ = -1;
    if (closed != 0 && !failed_) failed_ = errno;
    return closed == 0;
  }

  std::unique_ptr<char[]> data_;
  int fd_ = -1;
  int failed_ = 0;
  fs::path temporary_, target_;
};

OutputFile::OutputFile()
    : buffer_(std::make_unique<Buffer>()), stream_(std::make_unique<std::ostream>(buffer_.get())) {}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::isOpen() const { return buffer_->isOpen(); }

bool OutputFile::fail(std::string& error, std::string cause) {
  cause_ = std::move(cause);
  error = "cannot write " + target_.typed() + ": " + cause_;
  return false;
}

bool OutputFile::open(const UserPath& target, std::string& error, std::string_view firstName) {
  discard();
  target_ = target;
  cause_.clear();
  stream_->clear();
  std::error_code code;
  const fs::path& path = target.file();
  const fs::file_status status = fs::status(path, code);
  if (isSpecial(status)) {
    const int fd = openInPlace(path);
    if (fd < 0) return fail(error, errnoText(errno));
    buffer_->attach(fd, {}, path);
    return true;
  }
  if (fs::is_directory(status)) return fail(error, errnoText(EISDIR));
  // Through a link the user made, its file is replaced and the link kept.
  fs::path final = path;
  if (fs::exists(status) && fs::is_symlink(fs::symlink_status(path, code)))
    if (fs::path resolved = fs::canonical(path, code); !code) final = resolved;
  // A name taken (by a link planted there, say) is never opened: another is drawn.
  int lastError = EEXIST;
  for (int attempt = 0; attempt < 100 && lastError == EEXIST; ++attempt) {
    fs::path temporary = final.parent_path();
    temporary /= attempt == 0 && !firstName.empty() ? fs::path(firstName)
                                                    : unpredictableName(final);
    const int fd = createNew(temporary);
    if (fd >= 0) {
      buffer_->attach(fd, std::move(temporary), std::move(final));
      return true;
    }
    lastError = errno;
  }
  return fail(error, errnoText(lastError));
}

bool OutputFile::commit(std::string& error) {
  if (!buffer_->isOpen()) return fail(error, cause_.empty() ? errnoText(EBADF) : cause_);
  stream_->flush();
  if (!buffer_->finish()) {
    const int failed = buffer_->failed();
    discard();
    return fail(error, errnoText(failed));
  }
  if (buffer_->temporary().empty()) return true;
  if (const std::string why = replaceWith(buffer_->temporary(), buffer_->target()); !why.empty()) {
    discard();
    return fail(error, why);
  }
  buffer_->forgetTemporary();
  return true;
}

void OutputFile::discard() {
  buffer_->abandon();
  if (!buffer_->temporary().empty()) {
    std::error_code ignored; // a temporary file left behind is not worth a crash
    fs::remove(buffer_->temporary(), ignored);
    buffer_->forgetTemporary();
  }
}

void OutputPlan::reads(std::string what, const UserPath& file) {
  if (!file.empty()) inputs_.push_back({std::move(what), file});
}

void OutputPlan::writes(std::string option, const UserPath& file) {
  if (!file.empty()) outputs_.push_back({std::move(option), file});
}

bool OutputPlan::check(std::string& error) const {
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    const Entry& out = outputs_[i];
    if (special(out.file)) continue;
    const std::string said = out.name + " " + out.file.typed();
    for (const Entry& in : inputs_)
      if (sameFile(out.file.file(), in.file.file())) {
        error = said + " is " + in.name + " " + in.file.typed() +
                ": an output never replaces a file the run reads; name another file";
        return false;
      }
    for (std::size_t j = 0; j < i; ++j)
      if (sameFile(out.file.file(), outputs_[j].file.file())) {
        error = outputs_[j].name + " " + outputs_[j].file.typed() + " and " + said +
                " are the same file: give each output a file of its own";
        return false;
      }
  }
  for (const Entry& out : outputs_) {
    if (special(out.file)) continue; // opening a pipe to try it would wait for its reader
    OutputFile probe;
    if (!probe.open(out.file, error)) {
      error = out.name + ": " + error;
      return false;
    }
  }
  return true;
}
