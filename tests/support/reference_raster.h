// Plain per-pixel references for drawing tests: the pixels of a line as the rasterizers' rules
// define them, boxes, and the lit pixels read back from the stand-in's display memory.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "machine/adapter.h"

namespace wd::test {

using PixelSet = std::set<std::pair<int, int>>;

// Every pixel of the line from (x0, y0) to (x1, y1) on an unbounded plane, in the order the
// walk visits them: along x when |dx| >= |dy| from the left end, else along y from the top end,
// stepping the minor axis only when the error term is above zero (a tie takes the straight
// step). An exact diagonal steps both axes on every pixel, a horizontal or vertical line never
// steps the minor axis. Written pixel by pixel, without the driver's fast paths.
inline std::vector<std::pair<int, int>> ReferenceWalk(int x0, int y0, int x1, int y1) {
  std::vector<std::pair<int, int>> out;
  const int dx = std::abs(x1 - x0);
  const int dy = std::abs(y1 - y0);
  const bool alongX = dx >= dy;
  if (alongX ? x0 > x1 : y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int major = alongX ? dx : dy;
  const int minor = alongX ? dy : dx;
  const int step = alongX ? (y1 >= y0 ? 1 : -1) : (x1 >= x0 ? 1 : -1);
  int e = 2 * minor - major;
  int x = x0, y = y0;
  for (int i = 0; i <= major; ++i) {
    out.push_back({x, y});
    const bool stepMinor = e > 0;
    e += stepMinor ? 2 * minor - 2 * major : 2 * minor;
    if (alongX) {
      ++x;
      if (stepMinor) y += step;
    } else {
      ++y;
      if (stepMinor) x += step;
    }
  }
  return out;
}

inline void AddLine(PixelSet& s, int x0, int y0, int x1, int y1) {
  for (const auto& p : ReferenceWalk(x0, y0, x1, y1)) s.insert(p);
}

inline PixelSet RefLine(int x0, int y0, int x1, int y1) {
  PixelSet s;
  AddLine(s, x0, y0, x1, y1);
  return s;
}

// The dashed line: the pixels 0, 1, 4, 5, 8, 9, ... of the walk.
inline PixelSet RefDashedLine(int x0, int y0, int x1, int y1) {
  PixelSet s;
  const auto walk = ReferenceWalk(x0, y0, x1, y1);
  for (size_t i = 0; i < walk.size(); ++i)
    if (i % 4 < 2) s.insert(walk[i]);
  return s;
}

inline void AddBox(PixelSet& s, int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) s.insert({x, y});
}

inline PixelSet RefBox(int x0, int y0, int x1, int y1) {
  PixelSet s;
  AddBox(s, x0, y0, x1, y1);
  return s;
}

// Keeps the pixels of s inside the inclusive rectangle.
inline PixelSet Within(const PixelSet& s, int left, int top, int right, int bottom) {
  PixelSet out;
  for (const auto& [x, y] : s)
    if (x >= left && x <= right && y >= top && y <= bottom) out.insert({x, y});
  return out;
}

inline PixelSet OnScreenOnly(const PixelSet& s) { return Within(s, 0, 0, 1023, 767); }

inline PixelSet Shifted(const PixelSet& in, int dx, int dy) {
  PixelSet out;
  for (const auto& [x, y] : in) out.insert({x + dx, y + dy});
  return out;
}

// Every visible pixel whose colour is not `background`, read straight from display memory.
inline PixelSet Lit(const machine::Adapter& a, uint8_t background = 0) {
  const uint32_t bg = [&] {
    uint32_t cell = 0;
    for (int p = 0; p < 4; ++p)
      if (background & (1u << p)) cell |= 0xFFu << (8 * p);
    return cell;
  }();
  PixelSet p;
  const auto& mem = a.Memory();
  for (uint32_t addr = 0; addr < 768u * 128u; ++addr) {
    if (mem[addr] == bg) continue;
    const int y = static_cast<int>(addr / 128);
    for (int i = 0; i < 8; ++i) {
      const int x = static_cast<int>(addr % 128) * 8 + i;
      if (a.Pixel(x, y) != background) p.insert({x, y});
    }
  }
  return p;
}

}  // namespace wd::test
