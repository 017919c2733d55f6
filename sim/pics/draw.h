// sim/pics/draw.h - the drawing kit the pictures share: colours, fonts and text measured alike in
// SVG and PNG, a canvas for either, rows of labels, axis steps, caption strips and PNG files.
// Errors: a call that can fail returns false and sets its `error`: a file written says only why
// it failed (its caller knows the name the user typed); anything else, a message ready to print;
// a command returns its exit code (0, 1 a failed expectation, 2 bad input or a file not written).
#pragma once
#include <cairo.h>

#include <string>
#include <vector>

struct Rgb {
  double r, g, b;
};
void setColour(cairo_t* cr, Rgb colour, double alpha = 1);
void setFont(cairo_t* cr, double size, bool bold); // DejaVu Sans
// Unhinted metrics, so a text is as wide in the SVG as where it was measured; with
// unhintedOutlines, the glyphs' outlines unhinted too, as a browser draws them.
void useExactMetrics(cairo_t* cr, bool unhintedOutlines = false);
double textWidth(cairo_t* cr, const std::string& words, double size, bool bold = false);
void line(cairo_t* cr, double xa, double ya, double xb, double yb); // stroked at once

// A round step (1, 2 or 5 times a power of ten) that cuts a range into about `wanted` parts.
double niceStep(double range, int wanted);

// A picture drawn as SVG or PNG. Cairo draws the shapes of both kinds of file and the text of a
// PNG; an SVG gets <text> elements of its own, since cairo's SVG surface draws text as glyph
// outlines that no one can search or copy.
class Canvas {
public:
  Canvas(bool svg, double width, double height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* cr() const { return cr_; }

  // align 0 puts the text's start at x, 0.5 its middle, 1 its end; angle turns it about (x, y).
  // kind is the SVG element's class.
  void text(double x, double y, const std::string& words, double size, Rgb colour, const char* kind,
            double align = 0, double angle = 0, bool bold = false);
  bool write(const std::string& path, std::string& error); // once; false with why

private:
  static cairo_status_t collect(void* closure, const unsigned char* data, unsigned int length);

  bool svg_;
  std::string svg_bytes_, texts_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// Rows of labels: each label goes to the first row where it clears every label before it.
class RowPacker {
public:
  explicit RowPacker(int maxRows) : maxRows_(maxRows) {}
  int place(double from, double to); // the row, or -1 when no row has room
  int rows() const { return static_cast<int>(ends_.size()); }

private:
  int maxRows_;
  std::vector<double> ends_; // right end of the last label in each row
};

constexpr int captionHeight = 24; // pixels of a caption strip

// A dark strip with one line of light text at its left.
void drawCaption(cairo_t* cr, double x, double y, double width, const std::string& text);

// Writes an image surface as PNG, as every output is written, and lets go of it; false with why
// on failure.
bool writePngAndDestroy(cairo_surface_t* surface, const std::string& path, std::string& error);
