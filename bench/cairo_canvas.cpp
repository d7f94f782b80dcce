/*
 * Draws the peer's primitives with cairo into one 1024 x 768 alpha-only surface. The constructor
 * sets the pen, source and font once, and the simple primitives rely on that state; those needing
 * another pen or operator change it between save and restore. Strokes run through pixel centres,
 * hence the 0.5 offsets, while box fills follow pixel edges.
 */
#include "bench/cairo_canvas.h"

#include <cmath>

namespace wd::bench {

// cr_ is created from surface_, so surface_ must stay declared ahead of it in the class.
CairoCanvas::CairoCanvas()
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, 1024, 768)),
      cr_(cairo_create(surface_)) {
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr_, 1.0);
  // Square caps lengthen a stroke by half a pixel at each end, which covers the end pixels: x 2 to
  // 5 is stroked from 2.5 to 5.5 and inks 2.0 to 6.0.
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
  cairo_set_source_rgba(cr_, 0, 0, 0, 1);
  cairo_select_font_face(cr_, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr_, 12.0);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
}

CairoCanvas::~CairoCanvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void CairoCanvas::Line(int x0, int y0, int x1, int y1) {
  cairo_move_to(cr_, x0 + 0.5, y0 + 0.5);
  cairo_line_to(cr_, x1 + 0.5, y1 + 0.5);
  cairo_stroke(cr_);
}

void CairoCanvas::WideLine(int x0, int y0, int x1, int y1, int w, bool roundEnds) {
  cairo_save(cr_);
  cairo_set_line_width(cr_, w);
  cairo_set_line_cap(cr_, roundEnds ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  cairo_move_to(cr_, x0 + 0.5, y0 + 0.5);
  cairo_line_to(cr_, x1 + 0.5, y1 + 0.5);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void CairoCanvas::Arc(int cx, int cy, double r, int w, double a0, double a1) {
  cairo_save(cr_);
  cairo_set_line_width(cr_, w);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  // Without a new sub-path, cairo_arc would join any current point to the arc's start with a
  // straight line.
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, cx + 0.5, cy + 0.5, r, a0, a1);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void CairoCanvas::Circle(int cx, int cy, int r) {
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, cx + 0.5, cy + 0.5, r, 0, 2 * M_PI);
  cairo_stroke(cr_);
}

void CairoCanvas::Disc(int cx, int cy, int r) {
  cairo_new_sub_path(cr_);
  // The extra half reaches the outer edge of the outermost pixels: r = 3 spans 7 pixels, cx - 3 to
  // cx + 3.
  cairo_arc(cr_, cx + 0.5, cy + 0.5, r + 0.5, 0, 2 * M_PI);
  cairo_fill(cr_);
}

void CairoCanvas::Rect(int x0, int y0, int x1, int y1) {
  cairo_rectangle(cr_, x0 + 0.5, y0 + 0.5, x1 - x0, y1 - y0);
  cairo_stroke(cr_);
}

void CairoCanvas::FillRect(int x0, int y0, int x1, int y1) {
  // The + 1 takes in the far corner's pixels: x 2 to 5 is 4 wide.
  cairo_rectangle(cr_, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
  cairo_fill(cr_);
}

void CairoCanvas::Text(const std::string& s, int x, int y) {
  cairo_move_to(cr_, x, y);
  cairo_show_text(cr_, s.c_str());
}

void CairoCanvas::DotGrid(int spacing) {
  // spacing must be positive, since 0 would never advance the loops.
  for (int y = 0; y < 768; y += spacing)
    for (int x = 0; x < 1024; x += spacing) cairo_rectangle(cr_, x, y, 1, 1);
  cairo_fill(cr_);
}

std::pair<int, int> CairoCanvas::InkRows() {
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  int first = -1, last = -1;
  for (int y = 0; y < 768; ++y) {
    for (int x = 0; x < 1024; ++x) {
      // One inked pixel settles a row, so the scan moves on to the next.
      if (data[y * stride + x] != 0) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  }
  return {first, last};
}

void CairoCanvas::Clear() {
  cairo_save(cr_);
  // Painting with the default operator could only add ink; CLEAR sets the alpha to 0.
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

}  // namespace wd::bench
