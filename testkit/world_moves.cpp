// testkit/world_moves.cpp - one byte picks a move, the next few its arguments; a frame runs
// after every move so each change is seen by a pass.
#include "testkit/world_moves.h"

#include <algorithm>
#include <limits>

#include "testkit/bytes.h"

namespace {

// Non-finite speeds come from these two, as do the impossible maxVel values spelled out in
// iniChoices below.
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// keyShift, keyW and keyF5 each fill two of the fourteen entries, so they come up more often than
// the other keys; 254 to 256 and 0xFFFFFFFFu sit at and past the edge of a byte.
const std::uint32_t keyChoices[] = {keyShift,   keyShift, keyW, keyW, keyF5, keyF5, keyF7,
                                    keyNUMPAD0, keyA,     0,    254,  255,   256,   0xFFFFFFFFu};
const std::int32_t controlChoices[] = {190, 191, 191, 77, 0, -1};
// 83.33 m/s is 299.99 km/h and 83.34 m/s is 300.02 km/h, either side of defaultIni's maxVel=300;
// 1.0000001f rounds to the float just above 1.
const float speedChoices[] = {0.0f,   0.5f, 1.0f, 1.0000001f, 1.01f, 20.0f, 83.33f, 83.34f,
                              150.0f, nan,  inf,  -inf,       -5.0f, 1e30f, -0.0f};
const std::int32_t handleChoices[] = {0, -1, 1, 256, 257, 0x7FFFFFFF};
// Zero, one-sided and negative sizes sit beside the ordinary ones.
const std::pair<std::int32_t, std::int32_t> resolutionChoices[] = {
    {0, 0}, {1, 1}, {1280, 720}, {3840, 2160}, {0, 720}, {1280, 0}, {-1, -1}};
// The empty file sits beside the default; the last entry has three leading bytes, a lowercase
// section name, CRLF endings and spaces around '='.
const char* const iniChoices[] = {
    defaultIni,
    "[CONFIGURATION]\nactivateKeyScript=F7\nuseWKey=0\nallVehicles=1\nmaxVel=250\n",
    "[CONFIGURATION]\ninfiniteNitro=1\nmaxVel=inf\nuseWKey=0\n",
    "[CONFIGURATION]\nactivateKeyScript=NUMPAD0\nmaxVel=nan\nscreenEffect=0\n",
    "[CONFIGURATION]\nmaxVel=-1\n",
    "",
    "\xEF\xBB\xBF[configuration]\r\nactivateKeyScript = F5\r\nmaxVel=300\r\nuseWKey=0\r\n",
};

// Reads the bytes as moves on one loaded PluginRun, keeping the run's world, the frame limit and
// the per-frame callback until play() ends.
class WorldPlayer {
public:
  WorldPlayer(PluginRun& run, ByteReader& bytes, WorldRunLimits limits, const FrameSeen& onFrame)
      : run_(run), world_(run.world), bytes_(bytes), limits_(limits), onFrame_(onFrame) {}

  void play() {
    // Stops when the bytes run out, the frame limit is reached or the run has a problem.
    while (!bytes_.empty() && !spent()) {
      move();
      frames(1);
    }
  }

private:
  // A recorded problem counts as spent, since frame() keeps failing from then on.
  bool spent() const { return run_.framesRun() >= limits_.frames || !run_.problem().empty(); }

  void frames(std::uint64_t count) {
    // onFrame sees only frames that passed their checks; a batch stops early once spent.
    for (std::uint64_t i = 0; i < count && !spent(); ++i)
      if (run_.frame() && onFrame_) onFrame_(run_);
  }

  std::uint32_t key() {
    const std::uint32_t chosen = bytes_.pick(keyChoices);
    return chosen == 0 ? bytes_.u32() : chosen; // 0 stands for any code at all
  }

  SimVehicle* someVehicle() {
    if (world_.vehicles.empty()) return nullptr;
    return &world_.vehicles[bytes_.below(world_.vehicles.size())];
  }

  void move() {
    // One of fifteen moves, cases 0 to 14.
    switch (bytes_.below(15)) {
    case 0:
      keyMessage();
      break;
    case 1:
      run_.tap(key());
      break;
    case 2:
      padControl();
      break;
    case 3:
      changeVehicles();
      break;
    case 4:
      setSpeed();
      break;
    case 5:
      // One byte chooses whether the vehicle's inAir or onAllWheels flag flips.
      if (SimVehicle* v = someVehicle()) (bytes_.flag() ? v->inAir : v->onAllWheels) ^= true;
      break;
    case 6:
      changePlayer();
      break;
    case 7: {
      const auto [width, height] = bytes_.pick(resolutionChoices);
      // Width is either the table's or a raw u32 cut to 0..4999, while height always comes from
      // the table, so the two can mismatch.
      world_.screenWidth = bytes_.flag() ? width : static_cast<std::int32_t>(bytes_.u32() % 5000);
      world_.screenHeight = height;
      break;
    }
    case 8:
      changeIni();
      break;
    case 9:
      world_.throttle = bytes_.flag();
      break;
    case 10:
      // 1 to 120 frames; case 11 runs 60 to 480.
      frames(1 + bytes_.below(120));
      break;
    case 11:
      frames(60 * (1 + bytes_.below(8)));
      break; // long enough for held keys to lapse
    case 12:
      flood();
      break;
    case 13:
      holdKeyBriefly();
      break;
    case 14:
      driveHard();
      break;
    }
  }

  // Arguments are taken one statement at a time: their order decides what the bytes mean.
  void keyMessage() {
    const std::uint32_t code = key();
    run_.sendKey(code, bytes_.flag());
  }

  void padControl() {
    const std::int32_t control = bytes_.pick(controlChoices);
    world_.setControl(control, bytes_.flag());
  }

  void holdKeyBriefly() {
    const std::uint32_t code = key();
    run_.sendKey(code, true);
    frames(1 + bytes_.below(4));
    run_.sendKey(code, false);
  }

  // Shift+W and the pad's boost button held for up to four seconds: long enough to drain the
  // reserve, which random key messages alone seldom do.
  void driveHard() {
    run_.sendKey(keyShift, true);
    run_.sendKey(keyW, true);
    world_.setControl(191, true);
    frames(60 * (1 + bytes_.below(4)));
    run_.sendKey(keyShift, false);
    run_.sendKey(keyW, false);
    world_.setControl(191, false);
  }

  void changeVehicles() {
    switch (bytes_.below(6)) {
    case 0:
      if (SimVehicle* v = someVehicle()) world_.enterVehicle(v->handle);
      break;
    case 1:
      world_.leaveVehicle();
      break;
    case 2:
      world_.addVehicle(
          {.name = "extra", .kind = static_cast<VehicleKind>(bytes_.below(6)), .speed = 20.0f});
      break;
    case 3:
      if (SimVehicle* v = someVehicle()) v->exists = !v->exists;
      break;
    case 4:
      world_.usingVehicle = bytes_.pick(handleChoices);
      break;
    case 5:
      world_.lastVehicle = bytes_.pick(handleChoices);
      break;
    }
  }

  void setSpeed() {
    SimVehicle* v = bytes_.flag() ? world_.playerVehicle() : someVehicle();
    if (!v) return;
    // A byte scales to 0..150 m/s: 255 gives 150.0, 51 gives 30.0.
    v->speed = bytes_.flag() ? bytes_.pick(speedChoices)
                             : static_cast<float>(bytes_.byte()) * 150.0f / 255.0f;
  }

  void changePlayer() {
    switch (bytes_.below(4)) {
    case 0:
      world_.playerDead = !world_.playerDead;
      break;
    case 1:
      world_.playerExists = !world_.playerExists;
      break;
    case 2:
      world_.playerPed = bytes_.pick(handleChoices);
      break;
    case 3:
      world_.playerPed = 1;
      break;
    }
  }

  void changeIni() {
    switch (bytes_.below(4)) {
    case 0:
      run_.dir.writeIni(bytes_.pick(iniChoices));
      break;
    case 1:
      run_.dir.writeIni(bytes_.text(64, '\x01'));
      break;
    case 2:
      run_.dir.removeIni();
      break;
    case 3:
      // A directory where the settings file should be.
      run_.dir.makeIniDirectory();
      break;
    }
  }

  // Many messages between two passes: only the latest per key may count.
  void flood() {
    // Byte 0 sends one message, byte 255 sends 10201, cut to 10000 by the default limit.
    const std::size_t count = std::min<std::size_t>(limits_.floodMessages, 1 + bytes_.byte() * 40u);
    const std::uint32_t first = key(), second = key();
    for (std::size_t i = 0; i < count; ++i)
      run_.sendKey(i & 1 ? second : first, i & 2);
  }

  PluginRun& run_;
  World& world_;
  ByteReader& bytes_;
  WorldRunLimits limits_;
  const FrameSeen& onFrame_;
};

// Called before any other read, so the input's first bytes always choose the clock.
std::uint32_t startTick(ByteReader& bytes) {
  switch (bytes.below(4)) {
  case 0:
    return 0xFFFFFFFFu - 499; // half a second before the wrap
  case 1:
    return 1000000;
  case 2:
    return 0;
  default:
    return bytes.u32();
  }
}

} // namespace

std::string runWorldInput(const std::uint8_t* data, std::size_t size, WorldRunLimits limits,
                          const FrameSeen& onFrame) {
  ByteReader bytes(data, size);
  // The start tick is read before the ini choice, so it must stay first for a given input to mean
  // the same run.
  PluginRun run({.startTick = startTick(bytes)});
  for (VehicleKind kind : {VehicleKind::Car, VehicleKind::Bike, VehicleKind::Plane,
                           VehicleKind::Heli, VehicleKind::Boat, VehicleKind::Train})
    run.world.addVehicle({.name = vehicleKindName(kind), .kind = kind, .speed = 20.0f});
  // The player starts in the first vehicle added, the car.
  run.world.enterVehicle(run.world.vehicles[0].handle);
  // A choice one past the table's end leaves the settings file out, so the missing-file path is
  // reachable from the first bytes.
  if (const std::size_t ini = bytes.below(std::size(iniChoices) + 1); ini < std::size(iniChoices))
    run.dir.writeIni(iniChoices[ini]);
  // A failed load ends the run before any move is read.
  if (!run.load()) return run.problem();
  WorldPlayer(run, bytes, limits, onFrame).play();
  return run.problem();
}

std::uint32_t frameCode(const PluginRun& run) {
  const PluginFrame& f = run.lastFrame();
  const FrameOutput& out = run.world.frame;
  // The reserve band is the level in steps of 20: 73 gives 3, 100 gives 5, and the clamp keeps
  // negative or larger values within 0..5.
  const int reserveBand = static_cast<int>(f.boostLevel / 20.0f);
  // Bit 0 is the pass, bits 1-2 boost steps capped at 3, bits 3-6 gauge, status, banner and
  // effects, bits 7-8 sounds capped at 3, bit 9 the switch, bits 10-12 the band.
  return run.lastFrameStartedPass() | std::min(f.boostSteps, 3) << 1 |
         f.gaugeFill.has_value() << 3 | !f.statusText.empty() << 4 | !f.banner.empty() << 5 |
         !out.effects.empty() << 6 | std::min(static_cast<int>(out.sounds.size()), 3) << 7 |
         f.modActive << 9 | std::clamp(reserveBand, 0, 5) << 10;
}
