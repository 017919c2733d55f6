// sim/pics/draw.cpp - the drawing kit: cairo's calls as every picture makes them.
#include "sim/pics/draw.h"

#include <cairo-svg.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>

#include "sim/core/output_file.h"
#include "sim/pics/pics.h"
#include "sim/scenario/xml_text.h"

namespace {

// Cairo's PNG stream callback: the closure is the OutputFile being written, and a stream left
// failed by the write becomes CAIRO_STATUS_WRITE_ERROR, which makes cairo abandon the PNG.
cairo_status_t toFile(void* closure, const unsigned char* data, unsigned int length) {
  std::ostream& out = static_cast<OutputFile*>(closure)->stream();
  out.write(reinterpret_cast<const char*>(data), length);
  return out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// Why a picture's file was not written: the system's words when the file failed (a failed
// commit says them), cairo's when the picture did (the file then never takes the target's place).
std::string whyNotWritten(OutputFile& file, cairo_status_t status) {
  std::string message;
  // The commit is tried only when the stream has failed, so that the file can give its own cause;
  // if the stream is still good, the fault was cairo's, and its status text is returned.
  if (!file.stream() && !file.commit(message)) return file.cause();
  return cairo_status_to_string(status);
}

// A PNG written as every output is; false with why.
bool writePng(cairo_surface_t* surface, const std::string& path, std::string& error) {
  // A surface already in error never opens the file, so no output is started for it.
  cairo_status_t status = cairo_surface_status(surface);
  OutputFile file;
  std::string message;
  if (status == CAIRO_STATUS_SUCCESS && !file.open(path, message)) {
    error = file.cause();
    return false;
  }
  if (status == CAIRO_STATUS_SUCCESS)
    status = cairo_surface_write_to_png_stream(surface, toFile, &file);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = whyNotWritten(file, status);
    return false;
  }
  if (file.commit(message)) return true;
  error = file.cause();
  return false;
}

} // namespace

void setColour(cairo_t* cr, Rgb colour, double alpha) {
  cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, alpha);
}

void setFont(cairo_t* cr, double size, bool bold) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

void useExactMetrics(cairo_t* cr, bool unhintedOutlines) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  if (unhintedOutlines) cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

// The font is set on cr itself and stays set after the call. x_advance is returned rather than the
// ink width, so trailing spaces count and the value is where a following text would start.
double textWidth(cairo_t* cr, const std::string& words, double size, bool bold) {
  setFont(cr, size, bold);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, words.c_str(), &extents);
  return extents.x_advance;
}

void line(cairo_t* cr, double xa, double ya, double xb, double yb) {
  cairo_move_to(cr, xa, ya);
  cairo_line_to(cr, xb, yb);
  cairo_stroke(cr);
}

// Example: range 37 in 5 parts gives raw 7.4 and power 1, so the step is 10. Range 100 in 4 parts
// gives raw 25 and power 10, so 10 and 20 are too small and 50 is chosen.
double niceStep(double range, int wanted) {
  const double raw = range / wanted;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double step : {1.0, 2.0, 5.0, 10.0})
    if (raw <= step * power) return step * power;
  return 10 * power;
}

// Members are built in declaration order, so svg_bytes_ exists before the SVG surface whose
// collect callback appends to it. The canvas itself is that callback's closure, which is why
// copying is deleted.
Canvas::Canvas(bool svg, double width, double height)
    : svg_(svg),
      surface_(svg ? cairo_svg_surface_create_for_stream(collect, this, width, height)
                   : cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width),
                                                static_cast<int>(height))),
      cr_(cairo_create(surface_)) {
  useExactMetrics(cr_);
}

Canvas::~Canvas() {
  if (cr_) cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void Canvas::text(double x, double y, const std::string& words, double size, Rgb colour,
                  const char* kind, double align, double angle, bool bold) {
  // Both branches place the text by this same measured width, and setFont leaves its font on cr_
  // for later drawing.
  const double width = textWidth(cr_, words, size, bold);
  const double start = x - width * align;
  if (!svg_) {
    cairo_save(cr_);
    setColour(cr_, colour);
    // The text is drawn about (x, y). With align 0.5 and a width of 80 it starts at -40 in the
    // rotated frame, so it stays centred on the point at any angle.
    cairo_translate(cr_, x, y);
    cairo_rotate(cr_, angle);
    cairo_move_to(cr_, -width * align, 0);
    cairo_show_text(cr_, words.c_str());
    cairo_restore(cr_);
    return;
  }
  char head[320];
  // textLength makes a browser fit the text to cairo's measured width. Each channel is rounded
  // into 0..255, so 0.5 becomes 128.
  std::snprintf(head, sizeof head,
                "<text class=\"%s\" x=\"%.2f\" y=\"%.2f\" font-size=\"%g\"%s "
                "fill=\"rgb(%d,%d,%d)\" textLength=\"%.2f\" lengthAdjust=\"spacingAndGlyphs\"",
                kind, start, y, size, bold ? " font-weight=\"bold\"" : "",
                int(colour.r * 255 + 0.5), int(colour.g * 255 + 0.5), int(colour.b * 255 + 0.5),
                width);
  texts_ += head;
  if (angle != 0) {
    std::snprintf(head, sizeof head, " transform=\"rotate(%g %.2f %.2f)\"", angle * 180 / M_PI, x,
                  y);
    texts_ += head;
  }
  texts_ += ">" + xmlText(words) + "</text>\n";
}

bool Canvas::write(const std::string& path, std::string& error) {
  // Destroying the context first ends all drawing; afterwards cr() returns null and text() can no
  // longer be used.
  cairo_destroy(cr_);
  cr_ = nullptr;
  if (!svg_) {
    // The PNG is written before cairo_surface_finish, since a finished surface cannot be written
    // out.
    const bool written = writePng(surface_, path, error);
    cairo_surface_finish(surface_);
    return written;
  }
  // Finishing flushes the rest of the SVG through collect into svg_bytes_; only then is the
  // closing tag present.
  cairo_surface_finish(surface_);
  if (const cairo_status_t status = cairo_surface_status(surface_); status != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(status);
    return false;
  }
  // The texts go just before the last </svg>, inside one group that carries the font family; if no
  // closing tag is found, they are left out.
  const std::size_t end = svg_bytes_.rfind("</svg>");
  if (end != std::string::npos)
    svg_bytes_.insert(end, "<g font-family=\"DejaVu Sans, sans-serif\">\n" + texts_ + "</g>\n");
  OutputFile file;
  std::string message;
  if (file.open(path, message)) {
    file.stream() << svg_bytes_;
    if (file.commit(message)) return true;
  }
  error = file.cause();
  return false;
}

cairo_status_t Canvas::collect(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<Canvas*>(closure)->svg_bytes_.append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A row is reused when the label starts at least 4 past that row's end. Example: with ends {100,
// 50}, place(60, 90) takes row 1, whose end becomes 90. Then place(52, 70) fits no row and opens
// row 2, or returns -1 when maxRows_ rows already exist.
int RowPacker::place(double from, double to) {
  for (std::size_t row = 0; row < ends_.size(); ++row)
    if (from >= ends_[row] + 4) {
      ends_[row] = to;
      return static_cast<int>(row);
    }
  if (static_cast<int>(ends_.size()) == maxRows_) return -1;
  ends_.push_back(to);
  return static_cast<int>(ends_.size()) - 1;
}

void drawCaption(cairo_t* cr, double x, double y, double width, const std::string& text) {
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0.13, 0.13, 0.14);
  cairo_rectangle(cr, x, y, width, captionHeight);
  cairo_fill(cr);
  setFont(cr, 13, false);
  cairo_set_source_rgb(cr, 0.92, 0.92, 0.92);
  // The baseline sits 7 above the strip's bottom edge, and save and restore keep the caller's
  // source and font.
  cairo_move_to(cr, x + 8, y + captionHeight - 7);
  cairo_show_text(cr, text.c_str());
  cairo_restore(cr);
}

bool writePngAndDestroy(cairo_surface_t* surface, const std::string& path, std::string& error) {
  const bool written = writePng(surface, path, error);
  cairo_surface_destroy(surface);
  return written;
}

void releasePictureCaches() {
  // Both calls clear global caches, so they belong after every cairo surface, context and font is
  // gone.
  cairo_debug_reset_static_data();
  FcFini();
}
