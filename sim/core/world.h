// sim/core/world.h - the simulated game behind the natives: player, vehicles, pad, screen, HUD.
// Errors: nothing here fails.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/core/catalogue.h"
#include "sim/core/native_call.h"

class World;
// One native's answer: one 64-bit slot per argument of the native list's entry in the call's
// arguments; the result written to the call's result slot, which is returned.
using NativeAnswer = std::uint64_t* (*)(World& world, NativeCall& call);

enum class VehicleKind : std::uint8_t { Car, Bike, Plane, Heli, Boat, Train };
const char* vehicleKindName(VehicleKind kind);
bool parseVehicleKind(std::string_view name, VehicleKind& kind);

struct SimVehicle {
  std::int32_t handle = 0;
  std::string name;
  VehicleKind kind = VehicleKind::Car;
  float speed = 0.0f; // m/s
  bool inAir = false;
  bool onAllWheels = true;
  bool exists = true;
  float cruiseSpeed = 25.0f; // what the throttle pulls the speed toward, m/s
};

// Text style as the SET_TEXT_* calls leave it; a display call takes it and resets it.
struct TextStyle {
  std::int32_t font = 0;
  float scaleX = 1.0f, scaleY = 1.0f;
  std::int32_t red = 255, green = 255, blue = 255, alpha = 255;
  float wrapStart = 0.0f, wrapEnd = 1.0f;
  bool centre = false;
  std::int32_t dropShadow[5] = {};
  std::int32_t edge[5] = {};
};

struct DrawnText {
  DrawnText() = default;
  DrawnText(const std::string& text, float x, float y, const TextStyle& style)
      : text(text), x(x), y(y), style(style) {}

  std::string text;
  float x = 0, y = 0;
  TextStyle style;
};

struct DrawnRect {
  float x = 0, y = 0, width = 0, height = 0; // centre and size, fractions of the screen
  std::int32_t red = 0, green = 0, blue = 0, alpha = 0;
};

struct PlayedSound {
  PlayedSound() = default;
  PlayedSound(std::int32_t soundId, const char* sound, const char* soundSet)
      : soundId(soundId), sound(sound), soundSet(soundSet) {}

  std::int32_t soundId = 0;
  std::string sound, soundSet;
};

struct SpeedSet {
  std::int32_t vehicle = 0;
  float speed = 0;
};

// Everything the plug-in showed or did to the game in one frame.
struct FrameOutput {
  std::vector<DrawnText> texts;
  std::vector<DrawnRect> rects;
  std::vector<std::string> feedPosts;
  std::vector<std::string> effects;
  std::vector<PlayedSound> sounds;
  std::vector<std::int32_t> disabledControls;
  std::vector<SpeedSet> speedsSet;
  void clear();
};

class World {
public:
  // Player
  std::int32_t playerPed = 1;
  bool playerExists = true;
  bool playerDead = false;
  // Vehicles: handles are the player's to hold; 0 means none.
  std::vector<SimVehicle> vehicles;
  std::int32_t usingVehicle = 0;
  std::int32_t lastVehicle = 0;
  bool throttle = false;
  bool brake = false; // slows the player's vehicle hard, before the throttle is looked at
  // Pad controls of input group 0 held down
  std::vector<std::int32_t> controlsHeld;
  std::int32_t screenWidth = 1280, screenHeight = 720;

  FrameOutput frame;

  SimVehicle* vehicle(std::int32_t handle);
  const SimVehicle* vehicle(std::int32_t handle) const;
  SimVehicle* findVehicle(std::string_view name);
  SimVehicle* playerVehicle() { return vehicle(usingVehicle); }
  const SimVehicle* playerVehicle() const { return vehicle(usingVehicle); }
  std::int32_t addVehicle(SimVehicle vehicle); // gives it the next free handle
  void enterVehicle(std::int32_t handle);      // using and last become this vehicle
  void leaveVehicle();                         // on foot; the last vehicle stays
  void setControl(std::int32_t control, bool held);
  bool isControlHeld(std::int32_t control) const;

  void beginFrame();                // forgets what was drawn last frame
  void stepPhysics(double seconds); // throttle and coasting, after the script's frame

  // Each native's answer, in Native order.
  static const NativeAnswer answers[nativeCount];

private:
  enum class TextCommand : std::uint8_t { None, Display, CountLines, FeedPost };
  TextStyle style_;
  TextCommand command_ = TextCommand::None;
  std::string component_;
  std::int32_t nextFeedId_ = 1;
  bool isPlayerIn(std::int32_t ped, VehicleKind kind);
  [[gnu::noinline]] void appendComponent(const char* text);

  // The game's side of each native, named after it and declared from the native list; answers
  // reaches them.
#define QUILLON_WORLD_ANSWER(name, hash, Result, params) Result name params;
  QUILLON_NATIVES(QUILLON_WORLD_ANSWER)
#undef QUILLON_WORLD_ANSWER
};

// Character height the stand-in game reports: a fraction of the screen height per unit of scale.
constexpr float characterHeightPerScale = 0.066f;
