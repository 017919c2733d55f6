// sim/core/output_file.h - the one way every tool writes a file the user named, on both builds.
// Before a run, OutputPlan holds what it reads and writes: no output may be a file it reads or
// another of its outputs (the same file whatever the spelling: ./, .., links, and on Windows
// case), and each output's folder must take a new file. OutputFile then writes into a fresh
// file made exclusively beside the target under a name no one can guess, and puts it in the
// target's place in one step: a file is whole or as it was, two writers never mix (the last to
// finish wins), and a link planted where a temporary file would go is never written through.
// A device or a pipe (/dev/null, /dev/stdout) is written as it is.
// Errors: a call that can fail returns false and sets its `error` to a message ready to print,
// naming the file as typed and the system's cause ("cannot write p.svg: No space left on
// device"); cause() keeps the cause alone. Nothing throws.
#pragma once
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/user_path.h"

class OutputFile {
public:
  OutputFile();
  ~OutputFile(); // not committed: the temporary file goes, the target stays as it was
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Makes the file that will take the target's place (or opens a device or a pipe as it is).
  // firstName: for tests, a temporary file name to try before the unpredictable ones.
  bool open(const UserPath& target, std::string& error, std::string_view firstName = {});
  bool isOpen() const;
  // Where the contents go; before open, or after a failed write, writes go nowhere.
  std::ostream& stream() { return *stream_; }
  // Everything written reaches the disk and the file takes the target's place.
  bool commit(std::string& error);
  void discard(); // the temporary file goes; the target stays as it was
  const std::string& cause() const { return cause_; } // why the last call failed, in the system's words

private:
  class Buffer;
  bool fail(std::string& error, std::string cause);

  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
  UserPath target_;
  std::string cause_;
};

// The files one command reads and writes, checked together before anything runs.
class OutputPlan {
public:
  // what: how a message names the input, e.g. "the scenario", "the plug-in".
  void reads(std::string what, const UserPath& file);
  // option: how a message names the output, e.g. "--csv".
  void writes(std::string option, const UserPath& file);
  bool writesAny() const { return !outputs_.empty(); }
  // No output is a file read or another output (devices and pipes aside), and each output's
  // folder takes a new file. False with a message naming both files as typed.
  bool check(std::string& error) const;

private:
  struct Entry {
    std::string name;
    UserPath file;
  };
  std::vector<Entry> inputs_, outputs_;
};
