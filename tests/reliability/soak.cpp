// tests/reliability/soak.cpp - a one-minute round of play repeated for as long as asked: switch
// on, boost to empty, refill, pad boost, change cars, boost with both triggers, switch off.
#include "tests/reliability/soak.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>

#include "testkit/plugin_run.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature and GCC through __SANITIZE_ADDRESS__;
// either one turns on the sanitizer's heap count in heapInUse.
#define QUILLON_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUILLON_SOAK_ASAN 1
#endif
#ifdef QUILLON_SOAK_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace {

// 3600 frames is one minute at 60 fps; playRoundFrame gets each frame's place in the round as
// framesRun() modulo this.
constexpr std::uint64_t roundFrames = 3600;

// Heap bytes in use (freed memory parked by AddressSanitizer not counted).
std::int64_t heapInUse() {
#ifdef QUILLON_SOAK_ASAN
  return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  // uordblks is the number of bytes in allocated blocks as glibc malloc counts them.
  return static_cast<std::int64_t>(mallinfo2().uordblks);
#endif
}

// The second field of /proc/self/statm is the count of resident pages, so it is multiplied by the
// page size; if the file cannot be read, the result stays 0.
std::int64_t residentBytes() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

class Soak {
public:
  // Two vehicles are added and the player sits in the car with the throttle held; the default ini
  // is written before run() loads the plug-in.
  Soak() : run_({.startTick = 1000000}) {
    car_ = run_.world.addVehicle({.name = "car", .kind = VehicleKind::Car, .speed = 25.0f});
    bike_ = run_.world.addVehicle({.name = "bike", .kind = VehicleKind::Bike, .speed = 25.0f});
    run_.world.enterVehicle(car_);
    run_.world.throttle = true;
    run_.dir.writeIni(defaultIni);
  }

  SoakReport run(std::uint64_t passes, std::uint64_t warmUpPasses,
                 const std::function<void(std::uint64_t)>& progress) {
    // If the plug-in does not load, the report comes back at once with its problem and no heap
    // figures.
    if (!run_.load()) return finish();
    report_.heapAtStart = heapInUse();
    bool measured = false;
    while (run_.passes() < passes && ok()) {
      playRoundFrame(run_.framesRun() % roundFrames);
      step();
      // Heap and resident size are measured once, on the first frame at or after the warm-up pass
      // count, so growth is judged against memory after start-up.
      if (!measured && run_.passes() >= warmUpPasses) {
        report_.heapAfterWarmUp = heapInUse();
        report_.residentAfterWarmUp = residentBytes();
        measured = true;
      }
      // Reports progress on every millionth frame.
      if (progress && run_.framesRun() % 1000000 == 0) progress(run_.passes());
    }
    report_.heapAtEnd = heapInUse();
    report_.residentAtEnd = residentBytes();
    if (ok()) checkRefillAtTheTop();
    return finish();
  }

private:
  bool ok() const { return run_.problem().empty() && report_.problem.empty(); }

  void hold(std::uint32_t key) { run_.sendKey(key, true); } // renewed well within 5 s
  void release(std::uint32_t key) { run_.sendKey(key, false); }

  // One frame of the round; keys are renewed every second while held.
  void playRoundFrame(std::uint64_t at) {
    World& world = run_.world;
    // True on frames 0, 60, 120 and so on of the round; this is when held keys are sent again.
    const bool everySecond = at % 60 == 0;
    // The tap happens only if the mod is off at the start of a round; the round itself switches it
    // off at frame 3000.
    if (at == 0 && !run_.modActive()) run_.tap(keyF5);
    if (at == 100 || at == 1000 || at == 2000) // each boost phase starts below the 300 km/h cap
      if (SimVehicle* v = world.playerVehicle()) v->speed = 25.0f;
    if (at >= 100 && at < 400 && everySecond) hold(keyShift), hold(keyW); // to empty
    if (at == 400) release(keyShift), release(keyW);                      // refills to full
    if (at == 1000) world.setControl(191, true);                          // pad boost
    if (at == 1300) world.setControl(191, false);
    // Picks whichever of the two vehicles is not current; it is entered on the next frame.
    if (at == 1900) world.usingVehicle = world.usingVehicle == car_ ? bike_ : car_; // refill
    if (at == 1901) world.enterVehicle(world.usingVehicle);
    if (at >= 2000 && at < 2300 && everySecond)
      hold(keyShift), hold(keyW), world.setControl(191, true);
    if (at == 2300) release(keyShift), release(keyW), world.setControl(191, false);
    if (at == 3000) hold(keyF5);    // switch off
    if (at == 3030) release(keyF5); // inside the banner: ignored
  }

  void step() {
    // The reserve and the on state are read before and after the frame so the frame can be classed
    // as a refill or a switch.
    const float before = run_.boostLevel();
    const bool wasActive = run_.modActive();
    // false means a rule broke; run_.problem() then makes ok() false, which ends the loop.
    if (!run_.frame()) return;
    const float after = run_.boostLevel();
    report_.frames = run_.framesRun();
    report_.passes = run_.passes();
    report_.boostSteps += run_.lastFrame().boostSteps;
    // A frame counts as a refill only when it raises the reserve by exactly 2.
    report_.refills += after == before + 2.0f;
    report_.switchedOn += !wasActive && run_.modActive();
    report_.switchedOff += wasActive && !run_.modActive();
    report_.lowestReserve = std::min(report_.lowestReserve, after);
    report_.highestReserve = std::max(report_.highestReserve, after);
  }

  // Records the first mismatch as the report's problem, naming the stage and both values.
  bool expectReserve(float level, std::int32_t counter, const char* when) {
    if (run_.boostLevel() == level && run_.refillFrameCounter() == counter) return true;
    report_.problem = std::string("refill rule at the top, ") + when + ": reserve " +
                      std::to_string(run_.boostLevel()) + ", counter " +
                      std::to_string(run_.refillFrameCounter());
    return false;
  }

  // 10 million passes cannot reach 2^31 - 1 refill steps (that takes over a year at 60 fps),
  // so the counter is moved close to the top and the plug-in counts the rest itself.
  void checkRefillAtTheTop() {
    // Sequence: switch on, set the reserve to 100 and the counter to top minus 1000, then run 2000
    // frames. The counter must stop at top. Five boost steps take the reserve to 90; the next
    // frame refills to 92 with the counter at 0, eleven more give 92 and 11, and one more gives 94
    // and 0.
    constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
    World& world = run_.world;
    release(keyShift), release(keyW), world.setControl(191, false);
    // Each try taps F5 and runs two frames, repeating until the mod is on.
    while (!run_.modActive() && ok())
      run_.tap(keyF5), step(), step();
    for (int i = 0; i < 120 && ok(); ++i)
      step(); // the banner, and the reserve back to full
    // boostLevel() and refillFrameCounter() are written through, so the test can jump the state
    // straight to near the counter's limit.
    run_.boostLevel() = 100.0f;
    run_.refillFrameCounter() = top - 1000;
    // 2000 frames are more than the 1000 left before top, so the counter has to stay at top rather
    // than go past it.
    for (int i = 0; i < 2000 && ok(); ++i)
      step();
    report_.counterAtTop = run_.refillFrameCounter();
    if (!ok() || !expectReserve(100.0f, top, "saturated")) return;
    for (int i = 0; i < 5 && ok(); ++i) { // five boost steps; holding Shift blocks the refill
      hold(keyShift), hold(keyW);
      if (SimVehicle* v = world.playerVehicle()) v->speed = 25.0f;
      step();
    }
    release(keyShift), release(keyW);
    // Five steps took 10 from the reserve, 2 per step.
    if (!ok() || !expectReserve(90.0f, top, "after boosting")) return;
    step();
    if (!expectReserve(92.0f, 0, "first refill step")) return; // at once: the count is over 12
    // Runs eleven frames, i from 1 to 11, taking the counter from 0 to 11 while the reserve stays
    // at 92.
    for (int i = 1; i < 12 && ok(); ++i)
      step();
    if (!expectReserve(92.0f, 11, "eleven steps later")) return;
    step();
    report_.refillRuleAtTop = expectReserve(94.0f, 0, "twelve steps later");
  }

  SoakReport finish() {
    // A problem set by the refill check comes first; the run's own problem fills in only when
    // there is none.
    if (report_.problem.empty()) report_.problem = run_.problem();
    return report_;
  }

  PluginRun run_;
  std::int32_t car_ = 0, bike_ = 0;
  SoakReport report_;
};

} // namespace

SoakReport runSoak(std::uint64_t passes, std::uint64_t warmUpPasses,
                   const std::function<void(std::uint64_t)>& progress) {
  // Each call builds a new Soak, so no state carries over from one call to the next.
  return Soak().run(passes, warmUpPasses, progress);
}

std::string describe(const SoakReport& r) {
  // snprintf cuts the text off at 1023 characters, which can shorten a long problem line. The
  // hours figure is frames / 60 / 3600; for example, 216000 frames prints 1.0.
  char text[1024];
  std::snprintf(
      text, sizeof text,
      "passes: %llu (%llu frames, %.1f hours of play at 60 fps)\n"
      "boost steps: %llu, refills: %llu, switched on: %llu, off: %llu, reserve %.1f to %.1f\n"
      "heap in use: %lld bytes at the start, %lld after warm-up, %lld at the end (%+lld)\n"
      "resident: %.1f MB after warm-up, %.1f MB at the end\n"
      "refill counter: %d after running into the top; refill rule there: %s\n"
      "result: %s\n",
      static_cast<unsigned long long>(r.passes), static_cast<unsigned long long>(r.frames),
      static_cast<double>(r.frames) / 60.0 / 3600.0, static_cast<unsigned long long>(r.boostSteps),
      static_cast<unsigned long long>(r.refills), static_cast<unsigned long long>(r.switchedOn),
      static_cast<unsigned long long>(r.switchedOff), r.lowestReserve, r.highestReserve,
      static_cast<long long>(r.heapAtStart), static_cast<long long>(r.heapAfterWarmUp),
      static_cast<long long>(r.heapAtEnd), static_cast<long long>(r.heapAtEnd - r.heapAfterWarmUp),
      r.residentAfterWarmUp / 1048576.0, r.residentAtEnd / 1048576.0, r.counterAtTop,
      r.refillRuleAtTop ? "right" : "WRONG",
      r.problem.empty() ? "every rule held" : r.problem.c_str());
  return text;
}
