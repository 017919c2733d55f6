// output-file-probe TARGET FIRST TEXT: writes TEXT to TARGET as every output is written, trying the
// temporary name FIRST (in TARGET's folder) before unpredictable ones, so a test can plant a link
// where the writer will look first. Exit 0, or 2 with the message.
#include <cstdio>
#include <string>

#include "sim/core/output_file.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: output-file-probe TARGET FIRST TEXT\n");
    return 2;
  }
  OutputFile file;
  std::string error;
  if (file.open(UserPath(argv[1]), error, argv[2])) {
    file.stream() << argv[3];
    file.commit(error);
  }
  if (error.empty()) return 0;
  std::fprintf(stderr, "%s\n", error.c_str());
  return 2;
}
