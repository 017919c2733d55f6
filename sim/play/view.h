// sim/play/view.h - the play window: the HUD exactly as a snapshot draws it, scaled to the
// window, over a panel with the world, the plug-in's state and the help line.
// Errors: nothing here fails.
#pragma once
#include <SDL.h>
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "sim/pics/pics.h"

// What the panel under the HUD shows.
struct PanelState {
  std::optional<SimVehicle> vehicle; // the one the player uses
  bool dead = false;
  bool throttle = false, brake = false;
  float reserve = 0.0f;
  bool modActive = false;
  std::string settings; // "quillon.ini read", "no quillon.ini", ...
  Settings plugin;      // what the plug-in goes by: its settings once read, else the defaults
  double time = 0.0;
  std::uint64_t frame = 0;
  bool paused = false;
  std::string recording; // where the drive is recorded to; empty when it is not
  std::string pad;       // the game controller's name; empty when none
};

// The help under the panel: the plug-in's controls as its settings have them, then the keys of
// the world and the window.
std::vector<std::string> helpLines(const PanelState& panel);

class PlayWindow {
public:
  // A window that shows the HUD at its own resolution when the display has room for it.
  static std::unique_ptr<PlayWindow> open(const std::string& title, int hudWidth, int hudHeight,
                                          std::string& error);
  ~PlayWindow();
  PlayWindow(const PlayWindow&) = delete;
  PlayWindow& operator=(const PlayWindow&) = delete;

  void show(const HudFrame& hud, const PanelState& panel);
  void setTitle(const std::string& title);
  std::uint32_t id() const { return SDL_GetWindowID(window_); }

  static constexpr int panelHeight = 120; // pixels under the HUD

private:
  PlayWindow(SDL_Window* window, SDL_Renderer* renderer);
  SDL_Texture* texture(SDL_Texture*& texture, int width, int height);
  void upload(SDL_Texture* texture, cairo_surface_t* surface);
  void drawHud(const HudFrame& hud);
  void drawPanel(const PanelState& panel, int width);

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* hudTexture_ = nullptr;
  SDL_Texture* panelTexture_ = nullptr;
  std::string title_;
};
