// sim/pics/plot.cpp - speed (km/h) and reserve over time, with the plug-in's on spans, boost
// spans, switch moments and the player's actions marked.
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/pics/pics.h"

namespace {

constexpr double plotWidth = 1200, plotHeight = 680;
constexpr double left = 70, right = 70, top = 56, bottom = 240; // room for action labels below

struct Area {
  double x0 = left, x1 = plotWidth - right, y0 = top, y1 = plotHeight - bottom;
  double seconds = 1, topKmh = 1;
  double x(double time) const { return x0 + (x1 - x0) * time / seconds; }
  double ySpeed(double kmh) const { return y1 - (y1 - y0) * kmh / topKmh; }
  double yReserve(double level) const { return y1 - (y1 - y0) * level / 100.0; }
};

double niceStep(double range, int wanted) {
  const double raw = range / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double step : {1.0, 2.0, 5.0, 10.0})
    if (raw <= step * power) return step * power;
  return 10 * power;
}

void text(cairo_t* cr, double x, double y, const std::string& words, double size,
          double align = 0) {
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, words.c_str(), &extents);
  cairo_move_to(cr, x - extents.x_advance * align, y);
  cairo_show_text(cr, words.c_str());
}

void turnedText(cairo_t* cr, double x, double y, double angle, const std::string& words,
                double size, double align = 0) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, angle);
  text(cr, 0, 0, words, size, align);
  cairo_restore(cr);
}

// Spans of consecutive frames for which a test holds.
template <class Test>
std::vector<std::pair<double, double>> spans(const std::vector<FrameSample>& samples,
                                             double frameSeconds, Test holds) {
  std::vector<std::pair<double, double>> found;
  for (const FrameSample& s : samples) {
    if (!holds(s)) continue;
    if (!found.empty() && s.time - found.back().second < frameSeconds * 1.5)
      found.back().second = s.time + frameSeconds;
    else
      found.push_back({s.time, s.time + frameSeconds});
  }
  return found;
}

void shade(cairo_t* cr, const Area& area, const std::vector<std::pair<double, double>>& ranges,
           double r, double g, double b, double a) {
  cairo_set_source_rgba(cr, r, g, b, a);
  for (const auto& [from, to] : ranges)
    cairo_rectangle(cr, area.x(from), area.y0, std::max(1.0, area.x(to) - area.x(from)),
                    area.y1 - area.y0);
  cairo_fill(cr);
}

void drawAxes(cairo_t* cr, const Area& area) {
  cairo_set_line_width(cr, 1);
  const double timeStep = niceStep(area.seconds, 10);
  for (double t = 0; t <= area.seconds + 1e-9; t += timeStep) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0.08);
    cairo_move_to(cr, std::round(area.x(t)) + 0.5, area.y0);
    cairo_line_to(cr, std::round(area.x(t)) + 0.5, area.y1);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    char label[16];
    std::snprintf(label, sizeof label, "%g", std::round(t * 1000) / 1000);
    text(cr, area.x(t), area.y1 + 16, label, 11, 0.5);
  }
  text(cr, (area.x0 + area.x1) / 2, area.y1 + 32, "time (s)", 12, 0.5);
  const double speedStep = niceStep(area.topKmh, 6);
  for (double kmh = 0; kmh <= area.topKmh + 1e-9; kmh += speedStep) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0.08);
    cairo_move_to(cr, area.x0, std::round(area.ySpeed(kmh)) + 0.5);
    cairo_line_to(cr, area.x1, std::round(area.ySpeed(kmh)) + 0.5);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.10, 0.30, 0.75);
    text(cr, area.x0 - 8, area.ySpeed(kmh) + 4, std::to_string(static_cast<int>(kmh)), 11, 1);
  }
  cairo_set_source_rgb(cr, 0.0, 0.50, 0.20);
  for (int level = 0; level <= 100; level += 20)
    text(cr, area.x1 + 8, area.yReserve(level) + 4, std::to_string(level), 11);
  cairo_set_source_rgb(cr, 0.10, 0.30, 0.75);
  turnedText(cr, 22, (area.y0 + area.y1) / 2, -M_PI / 2, "speed (km/h)", 12, 0.5);
  cairo_set_source_rgb(cr, 0.0, 0.50, 0.20);
  turnedText(cr, plotWidth - 22, (area.y0 + area.y1) / 2, M_PI / 2, "boost reserve", 12, 0.5);
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_rectangle(cr, area.x0 + 0.5, area.y0 + 0.5, area.x1 - area.x0, area.y1 - area.y0);
  cairo_stroke(cr);
}

template <class Value>
void drawSeries(cairo_t* cr, const std::vector<FrameSample>& samples, Value value, double r,
                double g, double b) {
  cairo_set_source_rgb(cr, r, g, b);
  cairo_set_line_width(cr, 2);
  bool drawing = false;
  for (const FrameSample& s : samples) {
    double x = 0, y = 0;
    if (!value(s, x, y)) { // a gap, e.g. on foot
      if (drawing) cairo_stroke(cr);
      drawing = false;
      continue;
    }
    if (drawing)
      cairo_line_to(cr, x, y);
    else
      cairo_move_to(cr, x, y);
    drawing = true;
  }
  if (drawing) cairo_stroke(cr);
}

void drawSwitches(cairo_t* cr, const Area& area, const std::vector<FrameSample>& samples) {
  bool on = false;
  for (const FrameSample& s : samples) {
    if (s.modActive == on) continue;
    on = s.modActive;
    const double x = std::round(area.x(s.time)) + 0.5;
    const double dashes[] = {5, 3};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_set_line_width(cr, 1.5);
    cairo_set_source_rgb(cr, on ? 0.0 : 0.75, on ? 0.55 : 0.1, on ? 0.2 : 0.1);
    cairo_move_to(cr, x, area.y0);
    cairo_line_to(cr, x, area.y1);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    text(cr, x + 3, area.y0 + 12, on ? "ON" : "OFF", 11);
  }
}

void drawActions(cairo_t* cr, const Area& area, const std::vector<TimelineEntry>& timeline) {
  cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
  double lastX = -100;
  for (const TimelineEntry& entry : timeline) {
    if (!entry.playerAction) continue;
    double x = area.x(entry.time);
    cairo_move_to(cr, x, area.y1);
    cairo_line_to(cr, x, area.y1 + 5);
    cairo_stroke(cr);
    x = std::max(x, lastX + 12); // labels of close actions side by side
    lastX = x;
    const std::string label =
        entry.text.size() > 34 ? entry.text.substr(0, 33) + "..." : entry.text;
    turnedText(cr, x - 3, area.y1 + 44, M_PI / 2.6, label, 10);
  }
}

void drawLegend(cairo_t* cr, const Area& area, const std::string& title) {
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  text(cr, area.x0, 26, title, 15);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  struct Key {
    const char* label;
    double r, g, b, a;
    bool line;
  };
  const Key keys[] = {{"speed", 0.10, 0.30, 0.75, 1, true},
                      {"reserve", 0.0, 0.60, 0.25, 1, true},
                      {"plug-in on", 0.2, 0.7, 0.3, 0.15, false},
                      {"boosting", 1.0, 0.55, 0.0, 0.45, false}};
  double x = area.x1 - 420;
  for (const Key& key : keys) {
    cairo_set_source_rgba(cr, key.r, key.g, key.b, key.a);
    if (key.line) {
      cairo_set_line_width(cr, 2);
      cairo_move_to(cr, x, 40);
      cairo_line_to(cr, x + 22, 40);
      cairo_stroke(cr);
    } else {
      cairo_rectangle(cr, x, 34, 22, 12);
      cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    text(cr, x + 28, 44, key.label, 12);
    x += 105;
  }
}

} // namespace

bool writePlot(const std::string& path, const Scenario& scenario, const RunResult& result,
               std::string& error) {
  const bool svg = path.size() >= 4 && path.compare(path.size() - 4, 4, ".svg") == 0;
  const bool png = path.size() >= 4 && path.compare(path.size() - 4, 4, ".png") == 0;
  if (!svg && !png) {
    error = path + ": the plot is written as .svg or .png";
    return false;
  }
  cairo_surface_t* surface =
      svg ? cairo_svg_surface_create(path.c_str(), plotWidth, plotHeight)
          : cairo_image_surface_create(CAIRO_FORMAT_RGB24, plotWidth, plotHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

  const std::vector<FrameSample>& samples = result.samples;
  Area area;
  area.seconds = std::max(scenario.timeOf(samples.size()), 0.001);
  float topSpeed = 0;
  for (const FrameSample& s : samples)
    topSpeed = std::max(topSpeed, s.speed.value_or(0.0f));
  area.topKmh = std::max(50.0, std::ceil(topSpeed * 3.6 / 50.0) * 50.0);
  const double frameSeconds = scenario.frameMs / 1000.0;

  shade(cr, area, spans(samples, frameSeconds, [](const FrameSample& s) { return s.modActive; }),
        0.2, 0.7, 0.3, 0.15);
  shade(cr, area,
        spans(samples, frameSeconds, [](const FrameSample& s) { return s.boostSteps > 0; }), 1.0,
        0.55, 0.0, 0.45);
  drawAxes(cr, area);
  drawSwitches(cr, area, samples);
  drawSeries(
      cr, samples,
      [&](const FrameSample& s, double& x, double& y) {
        x = area.x(s.time);
        y = area.yReserve(s.boostLevel);
        return true;
      },
      0.0, 0.60, 0.25);
  drawSeries(
      cr, samples,
      [&](const FrameSample& s, double& x, double& y) {
        if (!s.speed) return false;
        x = area.x(s.time);
        y = area.ySpeed(*s.speed * 3.6);
        return true;
      },
      0.10, 0.30, 0.75);
  drawActions(cr, area, result.timeline);
  drawLegend(cr, area, scenario.name + ": speed and boost reserve");

  cairo_destroy(cr);
  cairo_status_t status = cairo_surface_status(surface);
  if (png && status == CAIRO_STATUS_SUCCESS)
    status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS)
    error = "cannot write " + path + ": " + cairo_status_to_string(status);
  return status == CAIRO_STATUS_SUCCESS;
}
