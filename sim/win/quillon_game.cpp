// sim/win/quillon_game.cpp - quillon-game.exe: runs the real quillon.asi in the stand-in hook on
// the real clock, as the game would, and checks what only real time shows: the attach and detach
// registrations, and that a banner or the missing-file message lasts one second of Windows' own
// GetTickCount. Everything a scenario can say is said in scenarios run by quillon-sim.exe.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "host/keys.h"
#include "sim/core/plugin_frame.h"
#include "sim/scenario/quoted_text.h"
#include "sim/win/session.h"
#include "testkit/texts.h"

namespace {

constexpr int oneSecondAtMost = 600; // frames: ten times the second a banner lasts

bool postsFeed(const FrameRecord& f) { return !f.output.feedPosts.empty(); }

bool drawsStatus(const FrameRecord& f, std::string_view text) {
  for (const DrawnText& drawn : f.output.texts)
    if (drawn.text == text && hudPart(drawn) == HudPart::StatusText) return true;
  return false;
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
      what + " banner " + quotedText(text));
}

// The shipped quillon.ini on the real clock: the pad combo switches on and holding F5 switches
// off, each banner lasting one second of GetTickCount as Windows counts it. Not a key tap: its
// release must be under 100 ms old at the next pass, which a busy machine can miss on the real
// clock (scenarios check taps on the virtual clock, on both builds).
void runShipped(Session& s) {
  seatPlayerInCar(s.world());
  if (!s.loadPlugin()) return;
  s.run(20);
  s.world().setControl(190, true);
  s.world().setControl(191, true);
  const int pressed = s.frameCount();
  const int on = s.runUntil(postsFeed, 2);
  s.world().setControl(190, false);
  s.world().setControl(191, false);
  s.check(on == pressed, "the pad combo switches on at the first pass that sees it");
  checkBanner(s, on, activatedBannerWithW, "switch-on");
  s.press(keyF5); // held: switches off at once
  const int off = s.runUntil(postsFeed, 1);
  s.release(keyF5);
  checkBanner(s, off, deactivatedBanner, "holding F5 switches off:");
  s.unloadPlugin();
}

// No quillon.ini: each pass shows the missing-file message for a second of the real clock.
void runMissing(Session& s) {
  s.check(GetFileAttributesA("quillon.ini") == INVALID_FILE_ATTRIBUTES,
          "no quillon.ini in the working directory");
  seatPlayerInCar(s.world());
  if (!s.loadPlugin()) return;
  const auto shown = [](const FrameRecord& f) { return drawsStatus(f, missingFileMessage); };
  const int end = checkOneSecond(s, s.runUntil(shown, 3), shown,
                                 "missing-file message " + quotedText(missingFileMessage));
  if (end >= 0) checkOneSecond(s, s.runUntil(shown, 3), shown, "the next pass's message");
  s.unloadPlugin();
}

struct Scenario {
  const char* name;
  void (*run)(Session&);
};

const Scenario scenarios[] = {{"shipped", runShipped}, {"missing", runMissing}};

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
