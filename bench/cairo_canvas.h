// The cairo peer: an A8 surface of the screen's size, antialiasing off, pen width 1, drawing the
// same primitives the driver draws, one stroke or fill per primitive as a host would issue them.
#pragma once

#include <cairo.h>

#include <string>
#include <utility>

namespace wd::bench {

class CairoCanvas {
 public:
  CairoCanvas();
  ~CairoCanvas();
  CairoCanvas(const CairoCanvas&) = delete;
  CairoCanvas& operator=(const CairoCanvas&) = delete;

  // Pixel (x, y) is the unit square whose centre is (x + 0.5, y + 0.5).
  void Line(int x0, int y0, int x1, int y1);
  void Circle(int cx, int cy, int r);
  void Disc(int cx, int cy, int r);
  void Rect(int x0, int y0, int x1, int y1);      // outline through the corner pixels
  void FillRect(int x0, int y0, int x1, int y1);  // corner pixels inclusive
  // Text in the 12 px monospace font with its baseline on the top edge of row y, so that
  // capitals end on row y - 1 as the driver's do (whose y is the cell's bottom, descender row).
  void Text(const std::string& s, int x, int y);
  // A pen of width w from pixel to pixel, with round or flat (butt) ends.
  void WideLine(int x0, int y0, int x1, int y1, int w, bool roundEnds);
  // A ring sector about pixel (cx, cy): the pen of width w centred on radius r, from angle a0 to
  // a1 (radians, increasing clockwise on the screen), with flat ends.
  void Arc(int cx, int cy, double r, int w, double a0, double a1);
  // Single-pixel dots every `spacing` pixels over the whole surface, as one fill.
  void DotGrid(int spacing);
  void Clear();
  // The first and last rows holding ink, or -1 and -1 on an empty surface.
  std::pair<int, int> InkRows();
  // Waits for the surface's drawing to finish (cairo may defer work to its backend).
  void Flush() { cairo_surface_flush(surface_); }

  cairo_surface_t* surface() { return surface_; }
  // For cases that draw something of their own; they leave the context as they found it.
  cairo_t* cr() { return cr_; }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

}  // namespace wd::bench
