// bench/boost_passes.cpp - runs N boosting passes after warm-up, for counting instructions with
// callgrind: two runs with different N, and the difference per pass is the pass's own cost.
#include <cstdio>
#include <cstdlib>

#include "testkit/scenes.h"

int main(int argc, char** argv) {
  const long passes = argc == 2 ? std::strtol(argv[1], nullptr, 10) : -1;
  if (passes < 0) {
    std::fprintf(stderr, "usage: %s PASSES\n", argv[0]);
    return 2;
  }
  Scene scene(SceneKind::Boosting, QUILLON_PLUGIN_PATH);
  if (const std::string wrong = scene.check(); !wrong.empty()) {
    std::fprintf(stderr, "%s: not boosting: %s\n", argv[0], wrong.c_str());
    return 1;
  }
  for (long i = 0; i < passes; ++i)
    scene.runPass();
  return scene.host().ok() ? 0 : 1;
}
