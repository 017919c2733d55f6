// Heap allocations in steady-state passes: none may come from the plug-in's own code.
#include <gtest/gtest.h>

#include "testkit/allocations.h"
#include "testkit/scenes.h"

namespace {

constexpr int steadyFrames = 10000;

AllocationCount countFrames(Scene& scene, int frames) {
  return countAllocations(scene.host().pluginState().boostLevel, [&] {
    for (int i = 0; i < frames; ++i)
      scene.runPass();
  });
}

} // namespace

TEST(SteadyStateAllocations, PluginAllocatesNothingOnceWarm) {
  for (SceneKind kind :
       {SceneKind::Idle, SceneKind::Boosting, SceneKind::RefillOnly, SceneKind::MissingFile}) {
    SCOPED_TRACE(sceneName(kind));
    Scene scene(kind, QUILLON_PLUGIN_PATH);
    ASSERT_EQ(scene.check(), "");
    const AllocationCount count = countFrames(scene, steadyFrames);
    EXPECT_EQ(count.plugin, 0u) << "first in " << count.firstPluginCaller;
    EXPECT_EQ(scene.check(), "");
    // fopen allocates its FILE every pass: the counter is live, and that one is libc's own.
    if (kind != SceneKind::MissingFile) {
      EXPECT_GE(count.all, static_cast<std::uint64_t>(steadyFrames));
    }
  }
}

// The first missing-file message gives the status text its storage: the counter has to see it.
TEST(SteadyStateAllocations, CounterFindsThePluginsFirstStatusText) {
  Scene scene(SceneKind::MissingFile, QUILLON_PLUGIN_PATH, /*warmUp=*/false);
  const AllocationCount count = countFrames(scene, 2); // the probe's frame, then the message's
  EXPECT_GE(count.plugin, 1u);
  EXPECT_NE(count.firstPluginCaller.find("setStatusText"), std::string::npos)
      << count.firstPluginCaller;
  EXPECT_EQ(countFrames(scene, 2).plugin, 0u); // the next message fits the storage it has
}
