// sim/win/quillon_game.cpp - quillon-game.exe: runs the real quillon.asi in the stand-in hook
// through one scenario and reports pass or fail.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "sim/win/session.h"
#include "testkit/texts.h"

namespace {

constexpr std::uint32_t keyShift = 0x10, keyW = 0x57, keyF5 = 0x74, keyF6 = 0x75;
constexpr int oneSecondAtMost = 600; // frames: ten times the second a banner lasts

bool postsFeed(const FrameRecord& f) { return !f.output.feedPosts.empty(); }

bool drawsText(const FrameRecord& f, std::string_view text) {
  for (const DrawnText& drawn : f.output.texts)
    if (drawn.text == text && drawn.x == 0.5f && drawn.y == 0.5f) return true;
  return false;
}

// The reserve as the gauge shows it: the fill is as many pixels wide as the reserve.
float shownReserve(const FrameRecord& f, std::int32_t screenWidth) {
  for (const DrawnRect& rect : f.output.rects)
    if (rect.green == 255) return rect.width * static_cast<float>(screenWidth);
  return NAN;
}

// The player sits in a car cruising at 20 m/s that keeps whatever faster speed it is given.
void seatPlayerInCar(World& world) {
  const std::int32_t car = world.addVehicle(
      {.name = "car", .kind = VehicleKind::Car, .speed = 20.0f, .cruiseSpeed = 20.0f});
  world.enterVehicle(car);
  world.throttle = true;
}

// Something shown on every frame for one second, from frame `first` on: its start tick falls
// within the first frame, so the last frame showing it began less than 1000 ms after that
// frame ended, and the first frame without it ended at least 1000 ms after that frame began.
int checkOneSecond(Session& s, int first, const std::function<bool(const FrameRecord&)>& shown,
                   const std::string& what) {
  if (!s.check(first >= 0 && shown(s.frame(first)), what + " appears")) return -1;
  const int end = s.runUntil([&](const FrameRecord& f) { return !shown(f); }, oneSecondAtMost);
  if (end < 0) {
    s.check(false, what + " is still shown after " + std::to_string(oneSecondAtMost) + " frames");
    return -1;
  }
  const std::uint32_t shortest = s.frame(end).tickAfter - s.frame(first).tickBefore;
  const std::uint32_t lastStart = s.frame(end - 1).tickBefore - s.frame(first).tickAfter;
  s.check(end > first + 1 && shortest >= 1000 && lastStart < 1000,
          what + " stays one second: " + std::to_string(end - first) + " frames over " +
              std::to_string(s.frame(end - 1).tickAfter - s.frame(first).tickBefore) + " ms");
  return end;
}

void checkBanner(Session& s, int first, const std::string& text, const std::string& what) {
  checkOneSecond(
      s, first,
      [&](const FrameRecord& f) {
        return f.output.feedPosts.size() == 1 && f.output.feedPosts[0] == text;
      },
      what + " banner " + quoted(text));
}

// A press in one frame and the release just before the next, as a quick tap arrives.
void tap(Session& s, std::uint32_t key) {
  s.press(key);
  s.run(1);
  s.release(key);
}

bool setsSpeed(const FrameRecord& f) { return !f.output.speedsSet.empty(); }

// Holds the keys for the given frames; each frame must raise the speed by 2 % of what it was.
void checkBoosting(Session& s, std::initializer_list<std::uint32_t> keys, int frames,
                   float drainPerFrame, bool withSound) {
  for (std::uint32_t key : keys)
    s.press(key);
  const int first = s.frameCount();
  s.run(frames);
  for (std::uint32_t key : keys)
    s.release(key);
  if (!s.check(s.frameCount() - first == frames, "the run goes on while keys are held")) return;
  bool raised = true, drained = true, sounded = true;
  float reserve = 100.0f;
  for (int i = first; i < s.frameCount(); ++i) {
    const FrameRecord& f = s.frame(i);
    const float expected = f.speedBefore * 0.02f + f.speedBefore;
    raised = raised && f.output.speedsSet.size() == 1 && f.output.speedsSet[0].speed == expected;
    const float shown = shownReserve(f, s.world().screenWidth);
    drained = drained && std::fabs(shown - (reserve - drainPerFrame)) < 1e-3f;
    reserve = shown;
    sounded = sounded && f.output.sounds.size() == (withSound ? 1u : 0u);
  }
  char what[96];
  std::snprintf(what, sizeof what, "each held frame raises the speed by 2 %%: %.2f to %.2f m/s",
                s.frame(first).speedBefore, s.world().playerVehicle()->speed);
  s.check(raised, what);
  std::snprintf(what, sizeof what, "the reserve falls by %.1f a frame, to %.1f", drainPerFrame,
                reserve);
  s.check(drained, what);
  s.check(!s.frame(first).output.effects.empty() && s.frame(first).output.effects[0] == "RaceTurbo",
          "the screen effect starts");
  s.check(sounded, withSound ? "the boost sound plays each frame" : "no sound (soundEffect off)");
}

bool noneOf(Session& s, int from, const std::function<bool(const FrameRecord&)>& test) {
  for (int i = from; i < s.frameCount(); ++i)
    if (test(s.frame(i))) return false;
  return true;
}

void checkStaysOff(Session& s, const std::string& after) {
  const int from = s.frameCount();
  s.run(20);
  s.check(noneOf(s, from, postsFeed), "no banner after " + after);
  s.press(keyShift);
  s.press(keyW);
  s.run(10);
  s.release(keyShift);
  s.release(keyW);
  s.check(noneOf(s, from, setsSpeed), "Shift+W does not boost while off");
}

// The shipped quillon.ini: F5 switches on, Shift+W boosts, holding F5 switches off.
void runShipped(Session& s) {
  seatPlayerInCar(s.world());
  if (!s.loadPlugin()) return;
  checkStaysOff(s, "loading");

  tap(s, keyF5);
  const int afterRelease = s.frameCount();
  const int on = s.runUntil(postsFeed, 2);
  s.check(on == afterRelease, "an F5 tap switches on at the first pass after the release");
  checkBanner(s, on, activatedBannerWithW, "switch-on");

  checkBoosting(s, {keyShift, keyW}, 20, 2.0f, true);
  const int released = s.frameCount();
  s.run(5);
  s.check(noneOf(s, released, setsSpeed), "releasing Shift+W stops the boost");

  s.press(keyF5); // held: switches off at once; the release during the banner is too old after it
  const int off = s.runUntil(postsFeed, 1);
  s.release(keyF5);
  checkBanner(s, off, deactivatedBanner, "holding F5 switches off:");
  checkStaysOff(s, "the switch-off banner");
  s.unloadPlugin();
}

// A hand-edited file: F6 switches on, Shift alone boosts, the reserve never drains, no sound.
void runCustom(Session& s) {
  seatPlayerInCar(s.world());
  if (!s.loadPlugin()) return;
  tap(s, keyF5);
  s.run(20);
  s.check(noneOf(s, 0, postsFeed), "F5 does nothing when the file names F6");
  tap(s, keyF6);
  checkBanner(s, s.runUntil(postsFeed, 2), activatedBannerShift, "F6 tap: switch-on");
  checkBoosting(s, {keyShift}, 10, 0.0f, false);
  s.unloadPlugin();
}

// No quillon.ini: each pass shows the missing-file message for a second; F5 does nothing.
void runMissing(Session& s) {
  s.check(GetFileAttributesA("quillon.ini") == INVALID_FILE_ATTRIBUTES,
          "no quillon.ini in the working directory");
  seatPlayerInCar(s.world());
  if (!s.loadPlugin()) return;
  const auto shown = [](const FrameRecord& f) { return drawsText(f, missingFileMessage); };
  checkOneSecond(s, s.runUntil(shown, 3), shown,
                 "missing-file message " + quoted(missingFileMessage));
  const int from = s.frameCount();
  s.press(keyF5); // a tap, then Shift+W held, all within the next pass's second
  const int next = s.runUntil(shown, 3);
  s.release(keyF5);
  s.press(keyShift);
  s.press(keyW);
  checkOneSecond(s, next, shown, "the next pass's message");
  s.release(keyShift);
  s.release(keyW);
  s.check(noneOf(s, from, [](const FrameRecord& f) { return postsFeed(f) || setsSpeed(f); }),
          "F5 and Shift+W do nothing while the file is missing");
  s.unloadPlugin();
}

struct Scenario {
  const char* name;
  void (*run)(Session&);
};

const Scenario scenarios[] = {
    {"shipped", runShipped}, {"custom", runCustom}, {"missing", runMissing}};

} // namespace

int main(int argc, char** argv) {
  for (const Scenario& scenario : scenarios) {
    if (argc != 2 || std::strcmp(argv[1], scenario.name) != 0) continue;
    Session session(scenario.name);
    if (session.loadHook()) scenario.run(session);
    return session.finish();
  }
  std::fprintf(stderr, "usage: quillon-game <scenario>, run in a folder holding the scenario's "
                       "quillon.ini (or none); scenarios:");
  for (const Scenario& scenario : scenarios)
    std::fprintf(stderr, " %s", scenario.name);
  std::fprintf(stderr, "\n");
  return 2;
}
