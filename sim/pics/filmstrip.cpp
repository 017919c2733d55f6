// sim/pics/filmstrip.cpp - the HUD at regular times in one picture, each frame captioned.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "sim/pics/draw.h"
#include "sim/pics/hud_picture.h"
#include "sim/scenario/format.h"

namespace {

constexpr double tileWidth = 640, tileHeight = 360; // the most a frame gets; smaller ones stay
constexpr double gap = 8, titleHeight = 30;
constexpr std::size_t columns = 3;

// "2.5" -> 2.5 when the whole text is a finite number.
bool number(const std::string& text, double& value) {
  // stod throws when there is no number or it overflows. used == size rejects trailing text such
  // as "2s", and isfinite rejects "inf" and "nan", which stod accepts.
  std::size_t used = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == text.size() && std::isfinite(value);
}

std::string seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Times FROM, FROM+STEP, ... up to TO, as frames.
bool pickFrames(const FilmstripAsk& ask, const Scenario& scenario, std::string& problem) {
  // Each check assigns the message and yields false through the comma operator. The checks run in
  // this order, so the first problem found is the one reported.
  if (ask.from < 0) return problem = seconds(ask.from) + " s is before the start", false;
  if (ask.from > ask.to)
    return problem = "FROM (" + seconds(ask.from) + " s) is after TO (" + seconds(ask.to) + " s)",
           false;
  if (ask.step <= 0) return problem = "STEP must be above 0", false;
  // STEP is in seconds and frameMs in milliseconds: a step of 0.01 s is 10 ms and fails against a
  // 16.7 ms frame.
  if (ask.step * 1000.0 < scenario.frameMs)
    return problem = "STEP " + seconds(ask.step) + " s is shorter than a frame (" +
                     seconds(scenario.frameMs) + " ms)",
           false;
  if (scenario.frameAt(ask.to) >= scenario.frameCount())
    return problem = seconds(ask.to) + " s is past the end of the run (" +
                     formatSeconds(scenario.duration) + " s)",
           false;
  // The 1e-9 absorbs rounding: 0.3 / 0.1 is 2.9999999999999996 in doubles and would floor to 2.
  // With it, 0 to 0.3 by 0.1 gives 4 frames, and 2 to 6 by 0.5 gives 9.
  const double count = std::floor((ask.to - ask.from) / ask.step + 1e-9) + 1;
  if (count > maxFilmstripFrames)
    return problem = seconds(count) + " pictures; a film strip holds at most " +
                     std::to_string(maxFilmstripFrames) + " (a larger STEP or a shorter span)",
           false;
  return true;
}

} // namespace

bool parseFilmstrip(const std::string& value, const Scenario& scenario, FilmstripAsk& ask,
                    std::string& error) {
  const std::size_t equals = value.find('=');
  const std::string span = value.substr(0, equals);
  // For "2:6:0.5=strip.png", span is "2:6:0.5" with colons at 1 and 3. A missing colon leaves
  // colon2 at npos, and the && chain then stops before any number is parsed; equals + 1 < size
  // demands a file name.
  const std::size_t colon1 = span.find(':'), colon2 = span.find(':', colon1 + 1);
  const bool formed = equals != std::string::npos && equals + 1 < value.size() &&
                      colon2 != std::string::npos && number(span.substr(0, colon1), ask.from) &&
                      number(span.substr(colon1 + 1, colon2 - colon1 - 1), ask.to) &&
                      number(span.substr(colon2 + 1), ask.step);
  const std::string prefix = "--filmstrip " + value + ": ";
  if (!formed) {
    error = prefix + "write FROM:TO:STEP=FILE.png, e.g. --filmstrip 2:6:0.5=strip.png";
    return false;
  }
  ask.path = value.substr(equals + 1);
  if (!ask.path.ends_with(".png")) {
    error = prefix + "the film strip is written as .png";
    return false;
  }
  std::string problem;
  if (!pickFrames(ask, scenario, problem)) error = prefix + problem;
  // error is set only on failure, but ask may still hold partly parsed numbers.
  return problem.empty();
}

FilmstripCollector::FilmstripCollector(const Scenario& scenario, const FilmstripAsk& ask)
    : ask_(ask), title_(scenario.name) {
  // Times step with the same 1e-9 slack as pickFrames, so this loop yields the count that
  // pickFrames approved. Two times may map to one frame.
  for (double time = ask.from; time <= ask.to + 1e-9; time += ask.step)
    frames_.push_back(scenario.frameAt(time));
}

void FilmstripCollector::onFrame(const PluginFrame& sample, const World& world,
                                 const std::vector<CallRecord>&) {
  // Only the next wanted frame is compared, so frames are taken in frames_ order; the loop takes a
  // frame asked twice from one sample.
  while (taken_.size() < frames_.size() && frames_[taken_.size()] == sample.frame)
    taken_.push_back(
        {world.frame, world.screenWidth, world.screenHeight, sample.time, sample.frame});
}

bool FilmstripCollector::write(std::string& error) const {
  // Starting at 1 keeps the divisions below finite when no frame was taken.
  double boxWidth = 1, boxHeight = 1; // every frame fits this box, scaled alike
  for (const HudFrame& hud : taken_) {
    boxWidth = std::max(boxWidth, double(hud.width));
    boxHeight = std::max(boxHeight, double(hud.height));
  }
  // Example: 1920 by 1080 frames give fit = 1/3 and a 640 by 360 box. Since fit never exceeds 1,
  // the largest frame is never enlarged.
  const double fit = std::min({1.0, tileWidth / boxWidth, tileHeight / boxHeight});
  boxWidth = std::ceil(boxWidth * fit);
  boxHeight = std::ceil(boxHeight * fit);
  // Two frames make two columns, and seven make three columns of three rows. With no frames there
  // is one column and no rows, leaving only the title.
  const std::size_t across = std::clamp<std::size_t>(taken_.size(), 1, columns);
  const std::size_t down = (taken_.size() + across - 1) / across;
  const double cellHeight = boxHeight + captionHeight + gap;
  cairo_surface_t* picture = cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, static_cast<int>(gap + across * (boxWidth + gap)),
      static_cast<int>(titleHeight + gap + down * cellHeight));
  cairo_t* cr = cairo_create(picture);
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.21);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 15);
  cairo_move_to(cr, gap, 22);
  const std::string title = title_ + ": the HUD from " + seconds(ask_.from) + " s to " +
                            seconds(ask_.to) + " s, every " + seconds(ask_.step) + " s";
  cairo_show_text(cr, title.c_str());
  for (std::size_t i = 0; i < taken_.size(); ++i) {
    const HudFrame& hud = taken_[i];
    const double x = gap + (i % across) * (boxWidth + gap);
    const double y = titleHeight + gap + (i / across) * cellHeight;
    // Each frame fills the box at its own aspect ratio, so a frame smaller than the largest is
    // enlarged, then centred with the spare space split evenly.
    const double scale = std::min(boxWidth / hud.width, boxHeight / hud.height);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, boxWidth, boxHeight);
    // The clip keeps a HUD's drawing inside its tile, and the restore drops the clip and transform
    // before the caption is drawn.
    cairo_clip(cr);
    cairo_translate(cr, x + (boxWidth - hud.width * scale) / 2,
                    y + (boxHeight - hud.height * scale) / 2);
    cairo_scale(cr, scale, scale);
    drawHud(cr, hud);
    cairo_restore(cr);
    drawCaption(cr, x, y + boxHeight, boxWidth, hudCaption(hud));
  }
  cairo_destroy(cr);
  return writePngAndDestroy(picture, ask_.path, error);
}
