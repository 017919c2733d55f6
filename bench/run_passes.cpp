// bench/run_passes.cpp - runs N passes of one steady state after warm-up, for counting
// instructions with callgrind: two runs with different N, and the difference per pass is the
// pass's own cost.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "testkit/scenes.h"

namespace {

constexpr SceneKind kinds[] = {SceneKind::Idle, SceneKind::Boosting, SceneKind::RefillOnly,
                               SceneKind::MissingFile};

const SceneKind* kindNamed(std::string_view name) {
  for (const SceneKind& kind : kinds)
    if (name == sceneName(kind)) return &kind;
  return nullptr;
}

} // namespace

int main(int argc, char** argv) {
  const SceneKind* kind = argc == 3 ? kindNamed(argv[1]) : nullptr;
  char* end = nullptr;
  const long passes = argc == 3 ? std::strtol(argv[2], &end, 10) : -1;
  if (!kind || passes < 0 || *end) {
    std::fprintf(stderr, "usage: %s idle|boosting|refill-only|missing-file PASSES\n", argv[0]);
    return 2;
  }
  Scene scene(*kind, QUILLON_PLUGIN_PATH);
  if (const std::string wrong = scene.check(); !wrong.empty()) {
    std::fprintf(stderr, "%s: not in the %s state: %s\n", argv[0], argv[1], wrong.c_str());
    return 1;
  }
  for (long i = 0; i < passes; ++i)
    scene.runPass();
  return scene.host().ok() ? 0 : 1;
}
