// The internal routines of the circles and ovals: the midpoint circle walk over one octant, the
// eight-way plot of an outline point and the pair of spans of a filled circle.
#pragma once

#include <cstdint>

#include "driver/circle_step.h"
#include "shapes/points.h"

namespace wd {

// Walks the octant of the circle of radius r from its bottom point (0, r) towards the diagonal,
// in host units, with 16-bit words as the driver keeps them, as CircleRule steps. `visit(x, y)`
// is called for each point; `southEast(x, y)` for each step that lowers y, with x and y as they
// stand before it. A tie (decision 0) goes to the south-east. The walk ends on the diagonal,
// visiting it, or just past it.
template <class Visit, class SouthEast>
inline void WalkCircle(int16_t r, Visit visit, SouthEast southEast) {
  int16_t x = 0;
  int16_t y = r;
  CircleRule::Walk(
      r, [&] { visit(x, y); },
      [&] {
        southEast(x, y);
        y = static_cast<int16_t>(y - 1);
      },
      [&] { x = static_cast<int16_t>(x + 1); });
}

// Hands `plot(dx, dy)` the eight reflections of the octant point (a, b), in the outline's order
// (kReflectionOrder). `shiftX` pushes the right-hand reflections right and the left-hand ones
// left (a wide oval), `shiftY` the lower ones down and the upper ones up (a tall oval).
// Coinciding points are handed on as often as they occur.
template <class Plot>
inline void EightWay(int16_t a, int16_t b, int16_t shiftX, int16_t shiftY, Plot plot) {
  // A loop over the order's table: in the 16-bit image eight inlined plots would cost more code
  // than the loop saves.
  for (const uint8_t pair : kReflectionOrder) {
    plot(ReflectedOffsetOf(pair & 3, a, b, shiftX), ReflectedOffsetOf(pair >> 2, a, b, shiftY));
  }
}

// Plots the eight reflections of the octant point (a, b) around the current position with
// PlotRelPoint, through `pixels`.
template <class Pixels>
inline void PlotEightWay(int16_t a, int16_t b, int16_t shiftX, int16_t shiftY, Pixels& pixels) {
  EightWay(a, b, shiftX, shiftY, [&pixels](int32_t dx, int32_t dy) {
    PlotRelPoint(static_cast<int16_t>(dx), static_cast<int16_t>(dy), pixels);
  });
}

// The outline's eight octants at scale 1 when every point of its box lies in the clip window and
// on the screen: no point can fail a test of PlotRelPoint, no offset wraps, and each point lands
// at the centre's screen position plus its offset, so the reflections are plotted from there
// with one test for the whole outline, walked by the platform from the centre's byte. Returns
// false, drawing nothing, when the box does not qualify, or when it crosses rows 511/512 and the
// platform plots single pixels (the 16-bit image); the same pixels, window accesses and port
// writes as PlotEightWay's otherwise.
bool PlotOctantsInside(int16_t r, int16_t shiftX, int16_t shiftY);

// Draws the spans of half-width w at o rows below and then above the centre (cx, cy) with Line.
// At a scale other than 1 both are first multiplied by the scale, so that a filled circle keeps
// its size in screen pixels.
void FillSpanPair(int16_t cx, int16_t cy, int16_t o, int16_t w);

}  // namespace wd
