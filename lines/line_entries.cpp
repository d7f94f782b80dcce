// The line entries: the current position, clipping in host coordinates, the conversion of the
// clipped end points to screen pixels and the hand-over to the rasterizers.
#include <cstdint>
#include <utility>

#include "display/addressing.h"
#include "driver/entries.h"
#include "driver/pipeline.h"
#include "driver/variables.h"
#include "lines/line_clip.h"
#include "lines/raster_line.h"

namespace wd {
namespace {

struct ScreenLine {
  int32_t x0, y0, x1, y1;
};

// Subtracts the window's top-left corner, divides through the ScaleTable when the scale is not
// 1 and adds the origin. False when the table holds no word for a point, which then cannot be
// drawn. The results are exact: a point the host mapped off the screen stays off it.
bool Convert(const HostLine& line, ScreenLine& s) {
  return ToScreen(line.x0, line.y0, s.x0, s.y0) && ToScreen(line.x1, line.y1, s.x1, s.y1);
}

bool BothOnScreen(const ScreenLine& s) { return OnScreen(s.x0, s.y0) && OnScreen(s.x1, s.y1); }

// Starts a line at the current position, stores its end point as the new position before any
// clipping, and returns it.
HostLine TakeRelative(int16_t dx, int16_t dy) {
  const HostLine line{DrawVars().CurX, DrawVars().CurY, static_cast<int16_t>(DrawVars().CurX + dx),
                      static_cast<int16_t>(DrawVars().CurY + dy)};
  DrawVars().CurX = line.x1;
  DrawVars().CurY = line.y1;
  return line;
}

void DrawSolid(const HostLine& line) {
  ScreenLine s;
  if (!Convert(line, s)) return;
  if (s.x0 == s.x1) {
    if (s.y0 == s.y1) {
      if (OnScreen(s.x0, s.y0)) PlotPixel(static_cast<int>(s.x0), static_cast<int>(s.y0));
      return;
    }
    if (s.y0 > s.y1) {
      std::swap(s.y0, s.y1);
    }
  }
  // The scale can make a line horizontal or vertical that was neither; both get the ascending
  // order the span and run paths need.
  if (s.y0 == s.y1 && s.x0 > s.x1) {
    std::swap(s.x0, s.x1);
  }
  if (BothOnScreen(s)) {
    RasterLine(static_cast<int16_t>(s.x0), static_cast<int16_t>(s.y0), static_cast<int16_t>(s.x1),
               static_cast<int16_t>(s.y1));
  } else {
    RasterLineCut(s.x0, s.y0, s.x1, s.y1);
  }
}

void DrawDashed(const HostLine& line) {
  ScreenLine s;
  if (!Convert(line, s)) return;
  if (s.x0 == s.x1 && s.y0 == s.y1) {
    if (OnScreen(s.x0, s.y0)) PlotPixel(static_cast<int>(s.x0), static_cast<int>(s.y0));
    return;
  }
  if (BothOnScreen(s)) {
    RasterDashedLine(static_cast<int16_t>(s.x0), static_cast<int16_t>(s.y0),
                     static_cast<int16_t>(s.x1), static_cast<int16_t>(s.y1));
  } else {
    RasterDashedLineCut(s.x0, s.y0, s.x1, s.y1);
  }
}

}  // namespace

void LineRel(int16_t dx, int16_t dy) {
  HostLine line = TakeRelative(dx, dy);
  bool inside;
  if (dx == 0) {
    inside = ClipVertical(line);
  } else if (dy == 0) {
    inside = ClipHorizontal(line);
  } else {
    inside = ClipByOutcodes(line);
  }
  if (inside) DrawSolid(line);
}

void Line(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  DrawVars().CurX = x0;
  DrawVars().CurY = y0;
  LineRel(static_cast<int16_t>(x1 - x0), static_cast<int16_t>(y1 - y0));
}

void DashedLineRel(int16_t dx, int16_t dy) {
  HostLine line = TakeRelative(dx, dy);
  if (ClipByOutcodes(line)) DrawDashed(line);
}

void DashedLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  DrawVars().CurX = x0;
  DrawVars().CurY = y0;
  DashedLineRel(static_cast<int16_t>(x1 - x0), static_cast<int16_t>(y1 - y0));
}

}  // namespace wd
