// sim/play/view.cpp - draws the play window: the HUD with the snapshot's own renderer into a
// texture scaled to the window, the world panel and help line with cairo under it.
#include "sim/play/view.h"

#include <algorithm>
#include <cstdio>

#include "sim/play/input.h"

namespace {

// Width of the panel's left strip that holds the icon; the text column starts 8 pixels to its
// right.
constexpr int iconWidth = 120;

struct Colour {
  double r, g, b;
};
// Components are cairo's 0 to 1 fractions.
constexpr Colour panelBack{0.11, 0.12, 0.13}, textColour{0.92, 0.92, 0.92},
    dimText{0.62, 0.64, 0.66}, onGreen{0.45, 0.80, 0.45}, reserveGreen{0.0, 0.78, 0.25},
    recordRed{0.88, 0.25, 0.22};

void colour(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// `y` is the text's baseline. With alignRight, the text is moved left by its advance, so it ends
// at `x`.
void text(cairo_t* cr, double x, double y, double size, const std::string& words, Colour c,
          bool bold = false, bool alignRight = false) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, words.c_str(), &extents);
  colour(cr, c);
  cairo_move_to(cr, alignRight ? x - extents.x_advance : x, y);
  cairo_show_text(cr, words.c_str());
}

void wheel(cairo_t* cr, double x, double y, double radius) {
  // 6.2832 radians is a full turn, so this fills a whole disc.
  cairo_arc(cr, x, y, radius, 0, 6.2832);
  cairo_fill(cr);
}

// A side view of the vehicle (or the player on foot), lifted when it is in the air.
void drawIcon(cairo_t* cr, const PanelState& panel) {
  // `ground` is the y of the wheels' centres. A vehicle in the air is drawn 14 pixels higher
  // through the translate inside save and restore, while the ground strip, drawn first, stays put.
  const double ground = 70, lift = panel.vehicle && panel.vehicle->inAir ? 14 : 0;
  cairo_set_source_rgb(cr, 0.35, 0.36, 0.38);
  cairo_rectangle(cr, 8, ground + 8, iconWidth - 16, 3);
  cairo_fill(cr);
  cairo_save(cr);
  cairo_translate(cr, 0, -lift);
  // A dead player or vehicle is drawn in the dull red whatever the kind.
  if (panel.dead)
    cairo_set_source_rgb(cr, 0.55, 0.30, 0.30);
  else
    colour(cr, panel.vehicle ? Colour{0.85, 0.62, 0.20} : textColour);
  // The Car fallback is never drawn, because the on-foot case is tested first.
  const VehicleKind kind = panel.vehicle ? panel.vehicle->kind : VehicleKind::Car;
  if (!panel.vehicle) { // on foot
    wheel(cr, 60, ground - 44, 6);
    cairo_set_line_width(cr, 4);
    cairo_move_to(cr, 60, ground - 38);
    cairo_line_to(cr, 60, ground - 14);
    cairo_line_to(cr, 52, ground + 6);
    cairo_move_to(cr, 60, ground - 14);
    cairo_line_to(cr, 68, ground + 6);
    cairo_move_to(cr, 48, ground - 30);
    cairo_line_to(cr, 72, ground - 30);
    cairo_stroke(cr);
  } else if (kind == VehicleKind::Car || kind == VehicleKind::Train) {
    // Car and train share a shape, the train 100 pixels long against the car's 84. Wheels sit a
    // third of the length from the centre: for the car, at 60 ± 28.
    const double length = kind == VehicleKind::Train ? 100 : 84;
    cairo_rectangle(cr, 60 - length / 2, ground - 22, length, 20);
    cairo_rectangle(cr, 60 - length / 4, ground - 38, length / 2, 17);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.08, 0.08, 0.08);
    wheel(cr, 60 - length / 3, ground, 9);
    wheel(cr, 60 + length / 3, ground, 9);
  } else if (kind == VehicleKind::Bike) {
    cairo_set_line_width(cr, 5);
    cairo_move_to(cr, 36, ground - 2);
    cairo_line_to(cr, 60, ground - 24);
    cairo_line_to(cr, 84, ground - 2);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.08, 0.08, 0.08);
    wheel(cr, 36, ground - 2, 12);
    wheel(cr, 84, ground - 2, 12);
  } else if (kind == VehicleKind::Boat) {
    cairo_move_to(cr, 16, ground - 24);
    cairo_line_to(cr, 104, ground - 24);
    cairo_line_to(cr, 90, ground);
    cairo_line_to(cr, 26, ground);
    cairo_close_path(cr);
    cairo_fill(cr);
  } else { // plane or heli
    cairo_rectangle(cr, 18, ground - 30, 84, 16);
    cairo_fill(cr);
    cairo_rectangle(cr, kind == VehicleKind::Plane ? 48 : 20,
                    ground - (kind == VehicleKind::Plane ? 24 : 44),
                    kind == VehicleKind::Plane ? 24 : 80, kind == VehicleKind::Plane ? 30 : 4);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

void drawReserve(cairo_t* cr, double x, double y, float reserve) {
  text(cr, x, y, 14, "reserve", dimText);
  // The bar is 200 pixels wide, filled as reserve / 100 clamped to 0..1. A reserve of 37.5 fills
  // 75 pixels and prints "37.5"; 120 fills the whole bar but still prints "120.0".
  const double left = x + 64, width = 200, fill = std::clamp(reserve / 100.0, 0.0, 1.0) * width;
  cairo_set_source_rgb(cr, 0.25, 0.26, 0.28);
  cairo_rectangle(cr, left, y - 12, width, 13);
  cairo_fill(cr);
  colour(cr, reserveGreen);
  cairo_rectangle(cr, left, y - 12, fill, 13);
  cairo_fill(cr);
  char value[16];
  std::snprintf(value, sizeof value, "%.1f", reserve);
  text(cr, left + width + 10, y, 14, value, textColour);
}

// A dead player on foot reads "dead, on foot". Speed arrives in m/s and is shown in km/h, so 10
// m/s prints "36 km/h".
std::string vehicleLine(const PanelState& panel) {
  std::string line = panel.dead ? "dead" : "";
  if (!panel.vehicle) return line.empty() ? "on foot" : line + ", on foot";
  const SimVehicle& v = *panel.vehicle;
  char speed[32];
  std::snprintf(speed, sizeof speed, "%.0f km/h", v.speed * 3.6);
  line += (line.empty() ? "" : ", ") + v.name + " (" + vehicleKindName(v.kind) + ")  " + speed;
  if (v.inAir) line += "  in the air";
  if (panel.throttle) line += "  throttle";
  if (panel.brake) line += "  brake";
  return line;
}

} // namespace

// The keys standing in for the pad go with the plug-in's controls, the rest on a line of their
// own: each line fits a window as narrow as the HUD is scaled to on a small screen.
std::vector<std::string> helpLines(const PanelState& panel) {
  const std::string boost = panel.plugin.useWKey ? "Shift+W" : "Shift";
  std::vector<std::string> lines = {boost + " boost \u00b7 " + keyName(panel.plugin.activationKey) +
                                        " on/off \u00b7 pad \u2192+A on/off, pad A boost" +
                                        (panel.pad.empty() ? "" : " (" + panel.pad + ")"),
                                    ""};
  for (const WorldKey& key : worldKeys) {
    std::string& line = lines[pressesPad(key.action) ? 0 : 1];
    line += (line.empty() ? "" : " \u00b7 ") + std::string(key.label) + " " + key.help;
  }
  return lines;
}

std::unique_ptr<PlayWindow> PlayWindow::open(const std::string& title, int hudWidth, int hudHeight,
                                             std::string& error) {
  // The scale never exceeds 1 and fits the HUD within 95% of the usable width, and of the usable
  // height less the panel. A 1920-wide HUD on a 1366-wide area gives 0.95 × 1366 / 1920 ≈ 0.68.
  // The window is at least 320 pixels wide.
  SDL_Rect usable{0, 0, hudWidth, hudHeight + panelHeight};
  SDL_GetDisplayUsableBounds(0, &usable);
  const double scale =
      std::min({1.0, 0.95 * usable.w / hudWidth, 0.95 * (usable.h - panelHeight) / hudHeight});
  const int width = std::max(320, static_cast<int>(hudWidth * scale));
  const int height = static_cast<int>(hudHeight * scale) + panelHeight;
  // Linear filtering smooths the HUD texture when show() scales it to the window.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // Drawn in software onto the window's own surface: cairo draws everything, and a GL renderer
  // would start the GL driver's threads (llvmpipe's, on a machine without a GPU) for two copies
  // a frame; their start and end race in the driver, where ThreadSanitizer sees them.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Window* window =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                       SDL_WINDOW_RESIZABLE);
  if (!window) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  // A software renderer, in keeping with the framebuffer hint above.
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    error = std::string("cannot draw in the window: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    return nullptr;
  }
  return std::unique_ptr<PlayWindow>(new PlayWindow(window, renderer));
}

PlayWindow::PlayWindow(SDL_Window* window, SDL_Renderer* renderer)
    : window_(window), renderer_(renderer) {}

PlayWindow::~PlayWindow() {
  // Textures go before their renderer, and the renderer before its window.
  for (SDL_Texture* texture : {hudTexture_, panelTexture_})
    if (texture) SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
}

// The texture, made again when its size has to change. Cairo's RGB24 is SDL's RGB888.
SDL_Texture* PlayWindow::texture(SDL_Texture*& texture, int width, int height) {
  // A texture of the asked size is reused. Otherwise it is made again, and a failed creation
  // returns null, which makes the callers skip the upload.
  int w = 0, h = 0;
  if (texture && SDL_QueryTexture(texture, nullptr, nullptr, &w, &h) == 0 && w == width &&
      h == height)
    return texture;
  if (texture) SDL_DestroyTexture(texture);
  texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width,
                              height);
  return texture;
}

void PlayWindow::upload(SDL_Texture* texture, cairo_surface_t* surface) {
  // The flush brings cairo's pending drawing into the pixel data. The surface's stride is passed
  // as SDL's pitch because cairo rows may be padded.
  cairo_surface_flush(surface);
  SDL_UpdateTexture(texture, nullptr, cairo_image_surface_get_data(surface),
                    cairo_image_surface_get_stride(surface));
}

void PlayWindow::drawHud(const HudFrame& hud) {
  // The surface from renderHud is destroyed here whether or not a texture could be had.
  cairo_surface_t* surface = renderHud(hud);
  if (SDL_Texture* t = texture(hudTexture_, hud.width, hud.height)) upload(t, surface);
  cairo_surface_destroy(surface);
}

void PlayWindow::drawPanel(const PanelState& panel, int width) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, panelHeight);
  cairo_t* cr = cairo_create(surface);
  colour(cr, panelBack);
  cairo_paint(cr);
  drawIcon(cr, panel);
  const double x = iconWidth + 8;
  text(cr, x, 24, 17, vehicleLine(panel), textColour, true);
  drawReserve(cr, x, 48, panel.reserve);
  text(cr, x, 72, 15, panel.modActive ? "Quillon ON" : "Quillon off",
       panel.modActive ? onGreen : dimText, true);
  text(cr, x + 118, 72, 14,
       "switch " + keyName(panel.plugin.activationKey) + "  \u00b7  " + panel.settings, textColour);
  char clock[64];
  std::snprintf(clock, sizeof clock, "%.3f s  frame %llu", panel.time,
                static_cast<unsigned long long>(panel.frame));
  text(cr, width - 10, 24, 14, clock, textColour, false, true);
  if (panel.paused) text(cr, width - 10, 48, 14, "PAUSED (P)", textColour, true, true);
  if (!panel.recording.empty())
    text(cr, width - 10, 72, 13, "\u25cf REC " + panel.recording, recordRed, false, true);
  const std::vector<std::string> help = helpLines(panel);
  for (std::size_t i = 0; i < help.size(); ++i)
    text(cr, 8, panelHeight - 8 - 17.0 * (help.size() - 1 - i), 12, help[i], dimText);
  // The context is destroyed before the upload, so every drawing step has reached the surface.
  cairo_destroy(cr);
  if (SDL_Texture* t = texture(panelTexture_, width, panelHeight)) upload(t, surface);
  cairo_surface_destroy(surface);
}

void PlayWindow::show(const HudFrame& hud, const PanelState& panel) {
  // The panel is drawn at the output's current width each frame, so resizing the window makes its
  // texture again.
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  drawHud(hud);
  drawPanel(panel, width);
  // The HUD keeps its shape: as large as the space above the panel allows, at the top.
  const double scale =
      std::min(double(width) / hud.width, double(std::max(1, height - panelHeight)) / hud.height);
  const int hudW = static_cast<int>(hud.width * scale), hudH = static_cast<int>(hud.height * scale);
  const SDL_Rect hudRect{(width - hudW) / 2, 0, hudW, hudH};
  const SDL_Rect panelRect{0, height - panelHeight, width, panelHeight};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, hudTexture_, nullptr, &hudRect);
  SDL_RenderCopy(renderer_, panelTexture_, nullptr, &panelRect);
  SDL_RenderPresent(renderer_);
}

void PlayWindow::setTitle(const std::string& title) {
  // SDL is called only when the text differs from the last title set.
  if (title == title_) return;
  title_ = title;
  SDL_SetWindowTitle(window_, title.c_str());
}
