// bench/count_allocations.cpp - heap allocations in 10,000 steady-state frames of each kind:
// one line per state on stderr, the plug-in's total on stdout.
#include <cstdio>

#include "testkit/allocations.h"
#include "testkit/scenes.h"

// Runs each of the four scene kinds for 10,000 passes after its warm-up and counts the heap
// allocations made meanwhile, both the plug-in's and all of them. A scene that fails its check is
// reported and skipped, and the exit code becomes 1. Stderr gets one line per kind, and stdout
// gets only the plug-in total.
int main() {
  constexpr int frames = 10000;
  unsigned long long pluginTotal = 0;
  bool allInState = true;
  for (SceneKind kind :
       {SceneKind::Idle, SceneKind::Boosting, SceneKind::RefillOnly, SceneKind::MissingFile}) {
    Scene scene(kind, QUILLON_PLUGIN_PATH);
    if (const std::string wrong = scene.check(); !wrong.empty()) {
      std::fprintf(stderr, "%s: not in its state: %s\n", sceneName(kind), wrong.c_str());
      allInState = false;
      // A skipped scene adds nothing to pluginTotal, so the total alone cannot show it; only the
      // exit code does.
      continue;
    }
    const AllocationCount count = countAllocations(scene.host().pluginState().boostLevel, [&] {
      for (int i = 0; i < frames; ++i)
        scene.runPass();
    });
    std::fprintf(stderr, "%-12s %llu by the plug-in%s%s, %llu in all\n", sceneName(kind),
                 static_cast<unsigned long long>(count.plugin), count.plugin ? ", first in " : "",
                 count.firstPluginCaller.c_str(), static_cast<unsigned long long>(count.all));
    pluginTotal += count.plugin;
  }
  std::printf("%llu\n", pluginTotal);
  return allInState ? 0 : 1;
}
