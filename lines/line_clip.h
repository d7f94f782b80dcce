// Clipping of a line in host coordinates against the clip window, all four edges inclusive.
#pragma once

#include <cstdint>

namespace wd {

// The two end points of one line in host coordinates, P0 = (x0, y0) and P1 = (x1, y1).
struct HostLine {
  int16_t x0, y0, x1, y1;
};

// Outcode bits of a point against the clip window.
enum : uint8_t {
  kOutLeft = 1,
  kOutRight = 2,
  kOutTop = 4,
  kOutBottom = 8,
};

// 8 when y > ClipBottom, else 4 when y < ClipTop; plus 2 when x > ClipRight, else 1 when
// x < ClipLeft. Signed comparisons.
uint8_t Outcode(int16_t x, int16_t y);

// A vertical line (x0 = x1) clipped by range: on success the points are (x0, ya) and (x0, yb)
// with ya <= yb, both in the window. False when no part of the line is in the window.
bool ClipVertical(HostLine& line);

// A horizontal line (y0 = y1), the same with the axes exchanged: (xa, y0) and (xb, y0).
bool ClipHorizontal(HostLine& line);

// The outcode loop: moves the end points outside the window onto its edges, one edge per
// step, by the truncating 32-bit/16-bit division. On success both points are in the window and
// stand in the order the loop left them (it exchanges them when P0 is inside and P1 is not).
bool ClipByOutcodes(HostLine& line);

}  // namespace wd
