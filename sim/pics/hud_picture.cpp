// sim/pics/hud_picture.cpp - the HUD renderer: one frame's rectangles, styled text with the
// game's colour codes, centring, wrap and outline, and feed posts in the feed area; as a PNG
// snapshot, and kept for the frames a scenario asks for.
#include "sim/pics/hud_picture.h"

#include <algorithm>
#include <cmath>

#include "sim/pics/draw.h"
#include "sim/scenario/format.h"

namespace {

struct Rgba {
  double r = 1, g = 1, b = 1, a = 1;
};

struct Run {
  std::string text;
  Rgba colour;
};
using Line = std::vector<Run>;

// Channels are clamped to 0..255 before scaling, so 300 becomes 1 and -5 becomes 0.
Rgba rgba(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) {
  auto unit = [](std::int32_t v) { return std::clamp(v, 0, 255) / 255.0; };
  return {unit(r), unit(g), unit(b), unit(a)};
}

// The game's inline colour codes; ~s~ goes back to the style's own colour.
bool codeColour(char code, const Rgba& base, Rgba& colour) {
  switch (code) {
  case 'r':
    colour = rgba(224, 50, 50, 255);
    break;
  case 'g':
    colour = rgba(114, 204, 114, 255);
    break;
  case 'b':
    colour = rgba(93, 182, 229, 255);
    break;
  case 'y':
    colour = rgba(240, 200, 80, 255);
    break;
  case 'o':
    colour = rgba(255, 133, 85, 255);
    break;
  case 'p':
    colour = rgba(132, 102, 226, 255);
    break;
  case 'c':
    colour = rgba(139, 139, 139, 255);
    break;
  case 'm':
    colour = rgba(99, 99, 99, 255);
    break;
  case 'u':
    colour = rgba(0, 0, 0, 255);
    break;
  case 'w':
    colour = rgba(240, 240, 240, 255);
    break;
  case 's':
    colour = base;
    break;
  default:
    return false;
  }
  // Every code keeps the style's alpha, so a code changes hue but never transparency. An unknown
  // letter returns false, and its tildes stay as text.
  colour.a = base.a;
  return true;
}

// Splits at "\n" and "~n~", and into runs of one colour.
std::vector<Line> styledLines(const std::string& text, const Rgba& base) {
  // Starting with one empty line means empty text still yields one line. Example: "a~r~b~n~c"
  // gives [a in base, b in the code's colour] and [c in that colour], since a new line keeps the
  // current colour.
  std::vector<Line> lines(1);
  Rgba colour = base;
  std::string run;
  auto flush = [&] {
    if (!run.empty()) lines.back().push_back({run, colour});
    run.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a three-character ~x~ with a known letter is a code; any other tilde is kept as a
    // character.
    if (text[i] == '~' && i + 2 < text.size() && text[i + 2] == '~') {
      Rgba next;
      if (text[i + 1] == 'n') {
        flush();
        lines.emplace_back();
        i += 2;
        continue;
      }
      if (codeColour(text[i + 1], base, next)) {
        flush();
        colour = next;
        i += 2;
        continue;
      }
    }
    if (text[i] == '\n') {
      flush();
      lines.emplace_back();
      continue;
    }
    run += text[i];
  }
  flush();
  return lines;
}

// Fonts of the game by number, stood in for by DejaVu faces of the same kind.
void selectFont(cairo_t* cr, std::int32_t font, double lineHeight) {
  const char* family = "DejaVu Sans";
  cairo_font_slant_t slant = CAIRO_FONT_SLANT_NORMAL;
  cairo_font_weight_t weight = CAIRO_FONT_WEIGHT_NORMAL;
  switch (font) {
  case 1:
    family = "DejaVu Serif";
    slant = CAIRO_FONT_SLANT_ITALIC;
    break; // script
  case 2:
    family = "DejaVu Sans Mono";
    break;
  case 4:
  case 6:
    family = "DejaVu Sans Condensed";
    break; // condensed
  case 7:
    family = "DejaVu Serif";
    weight = CAIRO_FONT_WEIGHT_BOLD;
    break; // display
  default:
    break;
  }
  cairo_select_font_face(cr, family, slant, weight);
  cairo_set_font_size(cr, lineHeight);
  cairo_font_extents_t extents;
  cairo_font_extents(cr, &extents);
  // A font's height grows in proportion to its size, so rescaling by lineHeight / height makes it
  // exactly lineHeight tall. For example, at size 20 with a height of 23.3, the size becomes about
  // 17.2.
  cairo_set_font_size(cr, lineHeight * lineHeight / extents.height); // a line is lineHeight tall
}

double lineWidth(cairo_t* cr, const Line& line) {
  double width = 0;
  for (const Run& run : line) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, run.text.c_str(), &extents);
    width += extents.x_advance;
  }
  return width;
}

// Breaks lines wider than the wrap width at spaces.
std::vector<Line> wrapLines(cairo_t* cr, const std::vector<Line>& lines, double maxWidth) {
  std::vector<Line> wrapped;
  for (const Line& line : lines) {
    Line current;
    // Runs are split separately, so a colour change inside a word is also a place where a line may
    // break.
    for (const Run& run : line) {
      std::size_t start = 0;
      while (start < run.text.size()) {
        // Searching from start + 1 makes each piece carry the space before it: "go to town" splits
        // into "go", " to" and " town".
        std::size_t end = run.text.find(' ', start + 1);
        if (end == std::string::npos) end = run.text.size();
        Line candidate = current;
        candidate.push_back({run.text.substr(start, end - start), run.colour});
        // A line's first piece is kept even when too wide, so no word is split. A piece that
        // overflows starts the next line without its leading space.
        if (!current.empty() && lineWidth(cr, candidate) > maxWidth) {
          wrapped.push_back(current);
          current = {{run.text.substr(start + (run.text[start] == ' '),
                                      end - start - (run.text[start] == ' ')),
                      run.colour}};
        } else {
          current = candidate;
        }
        start = end;
      }
    }
    // Each input line gives at least one output line, so empty lines survive as blank ones.
    wrapped.push_back(current);
  }
  return wrapped;
}

void drawLines(cairo_t* cr, const std::vector<Line>& lines, double x, double top, double lineHeight,
               bool centre, const TextStyle* style) {
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // With centre, x is the middle of each line, measured line by line.
    double pen = centre ? x - lineWidth(cr, lines[i]) / 2 : x;
    // The first baseline sits one ascent below top, so top is the top of the text, and later lines
    // are lineHeight apart.
    const double baseline = top + i * lineHeight + font.ascent;
    for (const Run& run : lines[i]) {
      auto path = [&](double dx, double dy) {
        cairo_move_to(cr, pen + dx, baseline + dy);
        cairo_text_path(cr, run.text.c_str());
      };
      // Layers go shadow, outline, fill. The shadow is offset dropShadow[0] right and down, and
      // the outline is stroked at twice edge[0], because the fill covers the inner half of the
      // stroke.
      if (style && style->dropShadow[0] > 0) { // distance, then colour
        const Rgba shadow = rgba(style->dropShadow[1], style->dropShadow[2], style->dropShadow[3],
                                 style->dropShadow[4]);
        cairo_set_source_rgba(cr, shadow.r, shadow.g, shadow.b, shadow.a);
        path(style->dropShadow[0], style->dropShadow[0]);
        cairo_fill(cr);
      }
      if (style && style->edge[0] > 0) { // outline width, then colour
        const Rgba edge = rgba(style->edge[1], style->edge[2], style->edge[3], style->edge[4]);
        cairo_set_source_rgba(cr, edge.r, edge.g, edge.b, edge.a);
        cairo_set_line_width(cr, 2.0 * style->edge[0]);
        path(0, 0);
        cairo_stroke(cr);
      }
      cairo_set_source_rgba(cr, run.colour.r, run.colour.g, run.colour.b, run.colour.a);
      path(0, 0);
      cairo_fill(cr);
      cairo_text_extents_t extents;
      cairo_text_extents(cr, run.text.c_str(), &extents);
      pen += extents.x_advance;
    }
  }
}

void drawBackdrop(cairo_t* cr, int height) {
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, height);
  cairo_pattern_add_color_stop_rgb(sky, 0.0, 0.27, 0.36, 0.48);
  // The stops at 0.55 and 0.56 almost coincide, making a sharp horizon at 55% of the height.
  cairo_pattern_add_color_stop_rgb(sky, 0.55, 0.55, 0.60, 0.64);
  cairo_pattern_add_color_stop_rgb(sky, 0.56, 0.42, 0.43,
                                   0.45); // road: light enough for dark boxes
  cairo_pattern_add_color_stop_rgb(sky, 1.0, 0.30, 0.30, 0.32);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
}

void drawText(cairo_t* cr, const DrawnText& text, int width, int height) {
  // Style sizes and positions are fractions of the screen: line height scales with height and wrap
  // width with width (0.3 of 1920 is 576 pixels). Each is kept at 1 pixel or more.
  const double lineHeight =
      std::max(1.0, double(text.style.scaleY) * characterHeightPerScale * height);
  // The font is chosen before wrapping, so lines are measured with the font they are drawn in.
  selectFont(cr, text.style.font, lineHeight);
  const Rgba base = rgba(text.style.red, text.style.green, text.style.blue, text.style.alpha);
  const double wrapWidth = std::max(1.0, double(text.style.wrapEnd - text.style.wrapStart) * width);
  const std::vector<Line> lines = wrapLines(cr, styledLines(text.text, base), wrapWidth);
  drawLines(cr, lines, text.x * width, text.y * height, lineHeight, text.style.centre, &text.style);
}

// The game's feed sits at the lower left, above the map; newest at the bottom.
void drawFeed(cairo_t* cr, const std::vector<std::string>& posts, int width, int height) {
  // Example at 1080 high: lines are 25.92, padding is 8.64 and the first bottom is 799.2. A
  // two-line post is 69.12 tall, spanning 730.08 to 799.2, and the next post ends 8.64 above it.
  const double left = 0.012 * width, boxWidth = 0.2 * width, padding = 0.008 * height;
  const double lineHeight = 0.024 * height;
  double bottom = 0.74 * height;
  // Walking backwards puts the last post lowest and stacks earlier ones upward.
  for (auto post = posts.rbegin(); post != posts.rend(); ++post) {
    selectFont(cr, 0, lineHeight);
    const std::vector<Line> lines =
        wrapLines(cr, styledLines(*post, rgba(240, 240, 240, 255)), boxWidth - 2 * padding);
    const double boxHeight = lines.size() * lineHeight + 2 * padding;
    const double top = bottom - boxHeight;
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.72);
    cairo_rectangle(cr, left, top, boxWidth, boxHeight);
    cairo_fill(cr);
    drawLines(cr, lines, left + padding, top + padding, lineHeight, false, nullptr);
    bottom = top - padding;
  }
}

} // namespace

void drawHud(cairo_t* cr, const HudFrame& hud) {
  // Save and restore keep the font options and sources set here out of the caller's context, which
  // a film strip goes on using for its captions.
  cairo_save(cr);
  // Unhinted: glyphs advance by fractions of a pixel and keep their outlines, as a browser draws
  // the same texts on the report page (hinted, a line of text is some 5% wider).
  useExactMetrics(cr, true);
  drawBackdrop(cr, hud.height);
  for (const DrawnRect& rect : hud.output.rects) {
    const Rgba colour = rgba(rect.red, rect.green, rect.blue, rect.alpha);
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
    // A rectangle's x and y are its centre as fractions of the screen: x 0.5 with width 0.2 on a
    // 1920 screen gives a left edge of 768 and a width of 384.
    cairo_rectangle(cr, (rect.x - rect.width / 2) * hud.width,
                    (rect.y - rect.height / 2) * hud.height, rect.width * hud.width,
                    rect.height * hud.height);
    cairo_fill(cr);
  }
  for (const DrawnText& text : hud.output.texts)
    drawText(cr, text, hud.width, hud.height);
  drawFeed(cr, hud.output.feedPosts, hud.width, hud.height);
  cairo_restore(cr);
}

std::string hudCaption(const HudFrame& hud) {
  return formatSeconds(hud.time) + " s, frame " + std::to_string(hud.frame);
}

cairo_surface_t* renderHud(const HudFrame& hud) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, hud.width, hud.height);
  cairo_t* cr = cairo_create(surface);
  drawHud(cr, hud);
  cairo_destroy(cr);
  return surface;
}

// The HUD as it is, then the caption strip below it, so the HUD's pixels stay the HUD's.
bool writeSnapshot(const std::string& path, const HudFrame& hud, std::string& error) {
  cairo_surface_t* screen = renderHud(hud);
  cairo_surface_t* picture =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, hud.width, hud.height + captionHeight);
  cairo_t* cr = cairo_create(picture);
  cairo_set_source_surface(cr, screen, 0, 0);
  // SOURCE copies the HUD's pixels unblended into the top part. OVER is restored before the
  // caption fills the captionHeight rows below.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cr, 0, 0, hud.width, hud.height);
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  drawCaption(cr, 0, hud.height, hud.width, hudCaption(hud));
  cairo_destroy(cr);
  cairo_surface_destroy(screen);
  return writePngAndDestroy(picture, path, error);
}

SnapshotCollector::SnapshotCollector(const Scenario& scenario,
                                     const std::vector<std::pair<double, UserPath>>& asks) {
  // Each ask's frame is resolved once here, so onFrame only compares frame numbers.
  for (const auto& [time, path] : asks)
    requests_.push_back({time, path, scenario.frameAt(time), false, {}});
}

void SnapshotCollector::onFrame(const PluginFrame& sample, const World& world,
                                const std::vector<CallRecord>&) {
  // Every request for this frame is filled, so two asks for one frame both get it; a later sample
  // with the same frame number overwrites the earlier one.
  for (Request& request : requests_)
    if (request.frame == sample.frame) {
      request.hud = {world.frame, world.screenWidth, world.screenHeight, sample.time, sample.frame};
      request.taken = true;
    }
}
