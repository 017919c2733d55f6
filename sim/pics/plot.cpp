// sim/pics/plot.cpp - speed (km/h) and reserve over time from a run's bounded summary, with the
// plug-in's on spans, boost spans and switches, and lanes below for the settings file, the status
// text, banners, expectations and the player's actions.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sim/pics/draw.h"
#include "sim/pics/pics.h"
#include "sim/scenario/format.h"

namespace {

// All sizes are in output units. The chart spans x 100..1130 and y 56..396.
constexpr double plotWidth = 1200;
constexpr double left = 100, right = 70, top = 56, chartHeight = 340;
constexpr double laneTopGap = 46, rowHeight = 16, laneGap = 5, labelSize = 10.5;
constexpr int maxActionRows = 10, maxExpectationRows = 8;
constexpr std::size_t maxLabelChars = 48;
// Used as the join distance for the status and banner lanes, so a text that vanishes for up to a
// quarter second and returns unchanged stays one span.
constexpr double textGapSeconds = 0.25; // a status text or banner back within this is one span

constexpr Rgb ink{0.2, 0.2, 0.2}, faint{0.45, 0.45, 0.45}, speedBlue{0.10, 0.30, 0.75},
    reserveGreen{0.0, 0.50, 0.20}, onGreen{0.0, 0.55, 0.2}, offRed{0.75, 0.1, 0.1},
    heldGreen{0.05, 0.55, 0.2}, failedRed{0.85, 0.12, 0.1};

struct Area {
  double x0 = left, x1 = plotWidth - right, y0 = top, y1 = top + chartHeight;
  double seconds = 1, topKmh = 1;
  // Maps seconds linearly onto the chart width. For example, with seconds=10, time 5 gives 100 +
  // 1030*0.5 = 615. A seconds value of 0 would divide by zero, so layoutPlot keeps it at least
  // 0.001.
  double x(double time) const { return x0 + (x1 - x0) * time / seconds; }
  // Higher speeds map to smaller y. For example, with topKmh=150, 75 km/h gives 396 - 340*0.5 =
  // 226. The reserve is mapped on a fixed 0..100 scale.
  double ySpeed(double kmh) const { return y1 - (y1 - y0) * kmh / topKmh; }
  double yReserve(double level) const { return y1 - (y1 - y0) * level / 100.0; }
};

// As much of a text as fits a width, ending in "..." when cut; empty when too little fits.
std::string fitted(cairo_t* cr, std::string words, double width) {
  // Texts over 48 bytes are first cut to 45 bytes plus "...". Each loop pass then removes 4 bytes
  // and adds "...", a net loss of one byte, until the text fits. Once only 6 bytes or fewer
  // remain, nothing is shown.
  if (words.size() > maxLabelChars) words = cutText(words, maxLabelChars - 3) + "...";
  while (!words.empty() && textWidth(cr, words, labelSize) > width) {
    if (words.size() <= 6) return {};
    words = cutText(words, words.size() - 4) + "...";
  }
  return words;
}

// One placed label for the expectation or action lanes. The row is its index within that lane,
// filled in by the row packer during layout.
struct Label {
  double x = 0;     // the moment it marks
  double textX = 0; // where its text starts
  double until = 0; // for a span, where it ends
  int row = 0;
  std::string text;
  bool held = true;
  bool reached = true; // the run stopped before it was decided: neither held nor failed
};

// A stretch of buckets with the same value of a lane, e.g. one status text.
struct Segment {
  // The indices of the first and last bucket, inclusive.
  std::size_t first = 0, last = 0;
  std::string value;
  bool read = false; // the settings file was read in it
};

// Walks the buckets in order and merges each non-empty value into the previous segment when the
// values are equal and the time gap is within joinSeconds. With the default 0, only buckets whose
// times touch are merged. A frameless or empty bucket in between leaves a gap of its own length,
// which splits the segment.
template <class Value>
std::vector<Segment> segments(const PlotSummary& summary, Value value, double joinSeconds = 0) {
  std::vector<Segment> found;
  const auto& buckets = summary.buckets();
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    // A bucket with no frames counts as having no value, whatever its fields hold.
    const std::string v = buckets[i].frames ? value(buckets[i]) : std::string();
    if (v.empty()) continue;
    // The gap runs from the end of the last merged bucket to the start of this one. The 1e-9
    // absorbs rounding when the two times are meant to be equal.
    if (!found.empty() && found.back().value == v &&
        summary.bucketStart(i) - summary.bucketEnd(found.back().last) <= joinSeconds + 1e-9)
      found.back().last = i;
    else
      found.push_back({i, i, v});
    // A segment is marked as read when any of its buckets saw the file loaded.
    found.back().read = found.back().read || buckets[i].fileRead;
  }
  return found;
}

// Everything the drawing needs that depends on text widths, computed once before the canvas
// exists. laneTop and height follow from the row counts.
struct Layout {
  Area area;
  std::vector<Label> expectations, actions;
  int expectationRows = 0, actionRows = 0;
  std::size_t expectationsLeftOut = 0, actionsLeftOut = 0;
  double laneTop = 0, height = 0;
};

// A bucket with 3 actions shows its first kept action followed by " (+2)".
std::string actionText(const PlotSummary::Bucket& bucket) {
  std::string text = bucket.action;
  if (bucket.actions > 1) text += " (+" + std::to_string(bucket.actions - 1) + ")";
  return text;
}

// Each bucket with actions gets one label at its start time. The text goes right of the tick when
// it fits inside the plot, and otherwise ends just left of it. A bucket the packer gives a
// negative row to is left out, and all of its actions are added to the count of those not
// labelled.
void layoutActions(cairo_t* cr, const PlotSummary& summary, Layout& layout) {
  RowPacker rows(maxActionRows);
  const auto& buckets = summary.buckets();
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    if (buckets[i].actions == 0) continue;
    Label label;
    label.x = layout.area.x(summary.bucketStart(i));
    label.text = fitted(cr, actionText(buckets[i]), plotWidth);
    const double width = textWidth(cr, label.text, labelSize);
    const bool after = label.x + 3 + width <= plotWidth - 4; // else it ends at its mark
    label.textX = after ? label.x + 3 : label.x - 3 - width;
    // The span reserved in the row includes the tick itself, so a later label cannot cover it.
    label.row =
        after ? rows.place(label.x - 1, label.x + 3 + width) : rows.place(label.textX, label.x + 1);
    if (label.row < 0)
      layout.actionsLeftOut += buckets[i].actions;
    else
      layout.actions.push_back(label);
  }
  layout.actionRows = rows.rows();
}

// Lays out one label per scenario expectation, in the order the scenario lists them. The text goes
// after the end of the expectation's span when it fits, and otherwise before its start.
void layoutExpectations(cairo_t* cr, const PlotSummary& summary, const std::vector<bool>& held,
                        const std::vector<bool>& reached, Layout& layout) {
  RowPacker rows(maxExpectationRows);
  const std::vector<Expectation>& expectations = summary.scenario().expectations;
  for (std::size_t i = 0; i < expectations.size(); ++i) {
    const Expectation& expectation = expectations[i];
    Label label;
    // The held and reached vectors may be shorter than the list of expectations. An index past the
    // end of held counts as not held, and one past reached counts as reached. So with held={true},
    // reached={} and two expectations, the labels are "held" and "failed".
    label.held = i < held.size() && held[i];
    label.reached = i >= reached.size() || reached[i];
    label.x = layout.area.x(expectation.from);
    label.until = layout.area.x(expectation.to);
    label.text = "line " + std::to_string(expectation.line) +
                 (!label.reached ? " not reached"
                  : label.held   ? " held"
                                 : " failed");
    const double width = textWidth(cr, label.text, labelSize);
    const bool after = label.until + 6 + width <= plotWidth - 4;
    label.textX = after ? label.until + 6 : label.x - 6 - width;
    // The reserved span reaches 5 units beyond the marker on the far side, so the half-width of a
    // diamond is never covered by another label.
    label.row = after ? rows.place(label.x - 5, label.textX + width)
                      : rows.place(label.textX, label.until + 5);
    if (label.row < 0)
      ++layout.expectationsLeftOut;
    else
      layout.expectations.push_back(label);
  }
  layout.expectationRows = rows.rows();
}

// Text must be measured before the canvas height is known. A 1x1 scratch context is used only for
// measuring and is destroyed before anything is drawn.
Layout layoutPlot(const PlotSummary& summary, const std::vector<bool>& held,
                  const std::vector<bool>& reached) {
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  useExactMetrics(cr);
  Layout layout;
  // The time axis ends at the last frame seen, not at the planned length, so a run that stopped
  // early fills the width.
  layout.area.seconds = std::max(summary.scenario().timeOf(summary.framesSeen()), 0.001);
  // The top speed is rounded up to a multiple of 50 km/h, with a minimum of 50. For example, 30
  // m/s is 108 km/h, which becomes 150. A run that never moves gets 50.
  layout.area.topKmh = std::max(50.0, std::ceil(summary.topSpeed() * 3.6 / 50.0) * 50.0);
  layoutExpectations(cr, summary, held, reached, layout);
  layoutActions(cr, summary, layout);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);

  layout.laneTop = layout.area.y1 + laneTopGap;
  // The count covers 3 fixed text lanes, at least one row each for expectations and actions, and
  // one more for the note when anything was left out. With 2 expectation rows, 3 action rows and
  // nothing left out, that is 8 rows, and the height is ceil(442 + 128 + 25 + 14) = 609.
  const int rows = 3 + std::max(layout.expectationRows, 1) + std::max(layout.actionRows, 1) +
                   (layout.expectationsLeftOut + layout.actionsLeftOut > 0);
  // The five gaps follow the five lanes that drawLanes steps over. Both places must agree, or the
  // note row would be clipped.
  layout.height = std::ceil(layout.laneTop + rows * rowHeight + 5 * laneGap + 14);
  return layout;
}

void drawAxes(Canvas& canvas, const Area& area) {
  cairo_t* cr = canvas.cr();
  cairo_set_line_width(cr, 1);
  const double timeStep = niceStep(area.seconds, 10);
  // The 1e-9 keeps the final tick when the step sums land just above seconds.
  for (double t = 0; t <= area.seconds + 1e-9; t += timeStep) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0.08);
    // Rounding and then adding 0.5 centres a 1-unit line on a pixel, so PNG output shows crisp
    // grid lines.
    line(cr, std::round(area.x(t)) + 0.5, area.y0, std::round(area.x(t)) + 0.5, area.y1);
    char label[16];
    // Rounding to milliseconds removes sum noise such as 0.30000000000000004, so that label prints
    // as 0.3.
    std::snprintf(label, sizeof label, "%g", std::round(t * 1000) / 1000);
    canvas.text(area.x(t), area.y1 + 16, label, 11, ink, "axis", 0.5);
  }
  canvas.text((area.x0 + area.x1) / 2, area.y1 + 32, "time (s)", 12, ink, "axis", 0.5);
  const double speedStep = niceStep(area.topKmh, 6);
  for (double kmh = 0; kmh <= area.topKmh + 1e-9; kmh += speedStep) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0.08);
    line(cr, area.x0, std::round(area.ySpeed(kmh)) + 0.5, area.x1,
         std::round(area.ySpeed(kmh)) + 0.5);
    canvas.text(area.x0 - 8, area.ySpeed(kmh) + 4, std::to_string(static_cast<int>(kmh)), 11,
                speedBlue, "axis", 1);
  }
  // The reserve axis on the right is fixed at 0..100 in steps of 20, whatever the run reached.
  for (int level = 0; level <= 100; level += 20)
    canvas.text(area.x1 + 8, area.yReserve(level) + 4, std::to_string(level), 11, reserveGreen,
                "axis");
  canvas.text(area.x0 - 48, (area.y0 + area.y1) / 2, "speed (km/h)", 12, speedBlue, "axis", 0.5,
              -M_PI / 2);
  canvas.text(plotWidth - 22, (area.y0 + area.y1) / 2, "boost reserve", 12, reserveGreen, "axis",
              0.5, M_PI / 2);
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_rectangle(cr, area.x0 + 0.5, area.y0 + 0.5, area.x1 - area.x0, area.y1 - area.y0);
  cairo_stroke(cr);
}

// Shades the time of every bucket for which a test holds, neighbours as one.
template <class Test>
void shade(cairo_t* cr, const PlotSummary& summary, const Area& area, Rgb colour, double alpha,
           Test holds) {
  setColour(cr, colour, alpha);
  // The test is turned into the values "y" and "", and segments skips the empty ones. As a result,
  // runs of matching buckets become single rectangles, all filled together by the one cairo_fill.
  for (const Segment& s :
       segments(summary, [&](const PlotSummary::Bucket& b) { return holds(b) ? "y" : ""; }))
    cairo_rectangle(
        cr, area.x(summary.bucketStart(s.first)), area.y0,
        std::max(1.0, area.x(summary.bucketEnd(s.last)) - area.x(summary.bucketStart(s.first))),
        area.y1 - area.y0);
  cairo_fill(cr);
}

// A line through each bucket's first value, its range and its last value; on foot is a gap.
void drawSeries(cairo_t* cr, const PlotSummary& summary, const Area& area, bool speed, Rgb colour) {
  setColour(cr, colour);
  cairo_set_line_width(cr, 2);
  bool drawing = false;
  const auto& buckets = summary.buckets();
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    const PlotSummary::Bucket& b = buckets[i];
    // A bucket with no frames, or a speed bucket in which the player had no vehicle, ends the
    // current stroke. The next drawn bucket then starts a new path.
    if (b.frames == 0 || (speed && !b.hasSpeed)) {
      if (drawing) cairo_stroke(cr);
      drawing = false;
      continue;
    }
    const PlotSummary::Range& r = speed ? b.speed : b.reserve;
    auto y = [&](float value) { return speed ? area.ySpeed(value * 3.6) : area.yReserve(value); };
    const double x = area.x(summary.bucketStart(i));
    if (drawing)
      cairo_line_to(cr, x, y(r.first));
    else
      cairo_move_to(cr, x, y(r.first));
    if (r.low != r.first || r.high != r.first || r.last != r.first) {
      cairo_line_to(cr, x, y(r.low));
      cairo_line_to(cr, x, y(r.high));
      cairo_line_to(cr, x, y(r.last));
    }
    drawing = true;
  }
  if (drawing) cairo_stroke(cr);
}

// Draws a dashed vertical line at every bucket where the plug-in switched. A bucket that switched
// both ways is drawn green and labelled ON+OFF.
void drawSwitches(Canvas& canvas, const PlotSummary& summary, const Area& area) {
  cairo_t* cr = canvas.cr();
  // The packer has a single row, so a label that would overlap an earlier one is dropped. Its line
  // is still drawn.
  RowPacker labels(1);
  const auto& buckets = summary.buckets();
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    const PlotSummary::Bucket& b = buckets[i];
    if (!b.switchedOn && !b.switchedOff) continue;
    const double x = std::round(area.x(summary.bucketStart(i))) + 0.5;
    const double dashes[] = {5, 3};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_set_line_width(cr, 1.5);
    setColour(cr, b.switchedOn ? onGreen : offRed);
    line(cr, x, area.y0, x, area.y1);
    // The dash is cleared again right away, so the series and lanes drawn later stay solid.
    cairo_set_dash(cr, nullptr, 0, 0);
    const std::string text = b.switchedOn && b.switchedOff ? "ON+OFF" : b.switchedOn ? "ON" : "OFF";
    const double width = textWidth(cr, text, 11);
    if (labels.place(x + 3, x + 3 + width) >= 0)
      canvas.text(x + 3, area.y0 + 12, text, 11, b.switchedOn ? onGreen : offRed, "switch");
  }
}

void laneTitle(Canvas& canvas, const Area& area, double y, const char* title) {
  canvas.text(area.x0 - 8, y + rowHeight - 4, title, 11, ink, "lane", 1);
  cairo_set_source_rgba(canvas.cr(), 0, 0, 0, 0.12);
  cairo_set_line_width(canvas.cr(), 1);
  line(canvas.cr(), area.x0, std::round(y) - 2.5, area.x1, std::round(y) - 2.5);
}

// One row of spans, each labelled as far as the next span leaves room.
void drawTextLane(Canvas& canvas, const PlotSummary& summary, const Area& area, double y,
                  const std::vector<Segment>& spans, const char* kind,
                  Rgb (*colourOf)(const Segment&), std::string (*labelOf)(const Segment&)) {
  cairo_t* cr = canvas.cr();
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const double from = area.x(summary.bucketStart(spans[i].first));
    const double to = area.x(summary.bucketEnd(spans[i].last));
    setColour(cr, colourOf(spans[i]), 0.35);
    cairo_rectangle(cr, from, y + 1, std::max(1.0, to - from), rowHeight - 3);
    cairo_fill(cr);
    // The label's room runs to the start of the next span, or to the plot's right edge for the
    // last span, less 7. For example, a span at x=300 followed by one at 360 leaves 53.
    const double room =
        (i + 1 < spans.size() ? area.x(summary.bucketStart(spans[i + 1].first)) : plotWidth - 4) -
        from - 7;
    const std::string text = fitted(cr, labelOf(spans[i]), room);
    if (!text.empty()) canvas.text(from + 3, y + rowHeight - 4, text, labelSize, ink, kind);
  }
}

void drawSettingsLane(Canvas& canvas, const PlotSummary& summary, const Area& area, double y) {
  const std::vector<Segment> spans = segments(summary, [](const PlotSummary::Bucket& b) {
    // Every bucket with frames is either missing or present. A bucket that saw both states counts
    // as missing.
    return std::string(b.fileMissing ? "missing" : "present");
  });
  drawTextLane(
      canvas, summary, area, y, spans, "ini",
      [](const Segment& s) { return s.value == "missing" ? failedRed : heldGreen; },
      [](const Segment& s) { return s.read ? std::string("read") : s.value; });
  cairo_t* cr = canvas.cr();
  setColour(cr, heldGreen);
  const auto& buckets = summary.buckets();
  // Draws a narrow green tick at each bucket where the settings went from not loaded to loaded.
  for (std::size_t i = 0; i < buckets.size(); ++i)
    if (buckets[i].fileRead)
      cairo_rectangle(cr, area.x(summary.bucketStart(i)) - 1, y, 2, rowHeight - 1);
  cairo_fill(cr);
}

void drawExpectations(Canvas& canvas, const Layout& layout, double y) {
  cairo_t* cr = canvas.cr();
  for (const Label& label : layout.expectations) {
    const Rgb colour = !label.reached ? faint : label.held ? heldGreen : failedRed;
    const double middle = y + label.row * rowHeight + rowHeight / 2 - 1;
    setColour(cr, colour);
    // An expectation whose span is at least 1 unit wide is drawn as a bar. Otherwise it gets a
    // diamond centred on its time.
    if (label.until > label.x + 1) {
      cairo_rectangle(cr, label.x, middle - 3, label.until - label.x, 6);
    } else { // a diamond at a single time
      cairo_move_to(cr, label.x, middle - 5);
      cairo_line_to(cr, label.x + 5, middle);
      cairo_line_to(cr, label.x, middle + 5);
      cairo_line_to(cr, label.x - 5, middle);
      cairo_close_path(cr);
    }
    cairo_fill(cr);
    canvas.text(label.textX, y + label.row * rowHeight + rowHeight - 4, label.text, labelSize,
                colour,
                !label.reached ? "expect not reached"
                : label.held   ? "expect held"
                               : "expect failed");
  }
}

void drawActions(Canvas& canvas, const PlotSummary& summary, const Layout& layout, double y) {
  cairo_t* cr = canvas.cr();
  const Area& area = layout.area;
  setColour(cr, faint);
  cairo_set_line_width(cr, 1);
  const auto& buckets = summary.buckets();
  // Ticks are drawn for every action bucket, including those whose labels were left out, so no
  // action disappears from the chart.
  for (std::size_t i = 0; i < buckets.size(); ++i) // every action gets its tick under the chart
    if (buckets[i].actions > 0) {
      const double x = std::round(area.x(summary.bucketStart(i))) + 0.5;
      line(cr, x, area.y1, x, area.y1 + 5);
    }
  for (const Label& label : layout.actions) {
    const double rowTop = y + label.row * rowHeight;
    setColour(cr, faint);
    line(cr, std::round(label.x) + 0.5, rowTop + 1, std::round(label.x) + 0.5,
         rowTop + rowHeight - 2);
    canvas.text(label.textX, rowTop + rowHeight - 4, label.text, labelSize, ink, "action");
  }
}

void drawLegend(Canvas& canvas, const Area& area, const std::string& title) {
  cairo_t* cr = canvas.cr();
  canvas.text(area.x0, 26, title, 15, {0.1, 0.1, 0.1}, "title", 0, 0, true);
  struct Key {
    const char* label;
    Rgb colour;
    double alpha;
    bool line;
  };
  const Key keys[] = {{"speed", speedBlue, 1, true},
                      {"reserve", {0.0, 0.60, 0.25}, 1, true},
                      {"plug-in on", {0.2, 0.7, 0.3}, 0.15, false},
                      {"boosting", {1.0, 0.55, 0.0}, 0.45, false}};
  // The four keys are spaced 105 units apart, starting 420 left of the chart's right edge. Their
  // colours must match the fills and lines used in writePlot.
  double x = area.x1 - 420;
  for (const Key& key : keys) {
    setColour(cr, key.colour, key.alpha);
    if (key.line) {
      cairo_set_line_width(cr, 2);
      line(cr, x, 40, x + 22, 40);
    } else {
      cairo_rectangle(cr, x, 34, 22, 12);
      cairo_fill(cr);
    }
    canvas.text(x + 28, 44, key.label, 12, ink, "legend");
    x += 105;
  }
}

// The lanes are stacked top to bottom in a fixed order. Each step here must match the row count in
// layoutPlot.
void drawLanes(Canvas& canvas, const PlotSummary& summary, const Layout& layout) {
  const Area& area = layout.area;
  double y = layout.laneTop;
  laneTitle(canvas, area, y, "quillon.ini");
  drawSettingsLane(canvas, summary, area, y);
  y += rowHeight + laneGap;
  // Status texts and banners are shown as plain text with fixed colours. Only the settings lane
  // chooses a colour per span.
  auto grey = [](const Segment&) { return Rgb{0.55, 0.55, 0.6}; };
  auto plain = [](const Segment& s) { return plainText(s.value); };
  laneTitle(canvas, area, y, "status text");
  drawTextLane(canvas, summary, area, y,
               segments(
                   summary, [](const PlotSummary::Bucket& b) { return b.status; }, textGapSeconds),
               "status", grey, plain);
  y += rowHeight + laneGap;
  laneTitle(canvas, area, y, "banner");
  drawTextLane(
      canvas, summary, area, y,
      segments(
          summary, [](const PlotSummary::Bucket& b) { return b.banner; }, textGapSeconds),
      "banner",
      [](const Segment&) {
        return Rgb{0.95, 0.7, 0.2};
      },
      plain);
  y += rowHeight + laneGap;
  laneTitle(canvas, area, y, "expectations");
  drawExpectations(canvas, layout, y);
  y += std::max(layout.expectationRows, 1) * rowHeight + laneGap;
  laneTitle(canvas, area, y, "actions");
  drawActions(canvas, summary, layout, y);
  y += std::max(layout.actionRows, 1) * rowHeight + laneGap;
  // The note appears only when the layout dropped any expectation labels or action labels.
  std::string note;
  if (layout.expectationsLeftOut > 0)
    note += std::to_string(layout.expectationsLeftOut) + " more expectations not drawn. ";
  if (layout.actionsLeftOut > 0)
    note += std::to_string(layout.actionsLeftOut) +
            " more actions not labelled; the timeline lists them all.";
  if (!note.empty()) canvas.text(area.x0, y + rowHeight - 4, note, labelSize, faint, "note");
}

} // namespace

// Draws the plot to an .svg or .png file, chosen by the path's extension. Any other extension
// fails before any drawing is done.
bool writePlot(const std::string& path, const PlotSummary& summary, const std::vector<bool>& held,
               const std::vector<bool>& reached, std::string& error) {
  const bool svg = path.ends_with(".svg");
  if (!svg && !path.ends_with(".png")) {
    error = "the plot is written as .svg or .png";
    return false;
  }
  const Layout layout = layoutPlot(summary, held, reached);
  const Area& area = layout.area;
  Canvas canvas(svg, plotWidth, layout.height);
  cairo_t* cr = canvas.cr();
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);

  // Drawing order decides what covers what. Shading goes first, then grid and axes, then switch
  // lines, then the reserve line under the speed line, and finally the lanes and legend below and
  // above the chart.
  shade(cr, summary, area, {0.2, 0.7, 0.3}, 0.15, [](const auto& b) { return b.on; });
  shade(cr, summary, area, {1.0, 0.55, 0.0}, 0.45, [](const auto& b) { return b.boosting; });
  drawAxes(canvas, area);
  drawSwitches(canvas, summary, area);
  drawSeries(cr, summary, area, false, {0.0, 0.60, 0.25});
  drawSeries(cr, summary, area, true, speedBlue);
  drawLanes(canvas, summary, layout);
  drawLegend(canvas, area, summary.scenario().name + ": speed and boost reserve");
  // Whether the file was written, and why not, comes from the canvas, which fills error on
  // failure.
  return canvas.write(path, error);
}
