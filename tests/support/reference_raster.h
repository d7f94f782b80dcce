// Plain per-pixel references for drawing tests: the pixels of a solid line as the rasterizer's
// rules define them, boxes, and pixel sets read back from the screen.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace wd::test {

using PixelSet = std::set<std::pair<int, int>>;

// Every pixel of the solid line between two points: Bresenham along the major axis, left to right
// or top to bottom, the tie going to the straight step; an exact diagonal steps both axes on every
// pixel. Written pixel by pixel, without the rasterizer's fast paths.
inline std::vector<std::pair<int, int>> ReferenceLine(int x0, int y0, int x1, int y1) {
  std::vector<std::pair<int, int>> out;
  const int adx = std::abs(x1 - x0), ady = std::abs(y1 - y0);
  if (adx >= ady) {
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int step = y1 >= y0 ? 1 : -1;
    int error = 2 * ady - adx;
    for (int x = x0, y = y0; x <= x1; ++x) {
      out.push_back({x, y});
      if (adx == ady || error > 0) {
        y += step;
        error += 2 * ady - 2 * adx;
      } else {
        error += 2 * ady;
      }
    }
  } else {
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int step = x1 >= x0 ? 1 : -1;
    int error = 2 * adx - ady;
    for (int y = y0, x = x0; y <= y1; ++y) {
      out.push_back({x, y});
      if (error > 0) {
        x += step;
        error += 2 * adx - 2 * ady;
      } else {
        error += 2 * adx;
      }
    }
  }
  return out;
}

inline void AddLine(PixelSet& s, int x0, int y0, int x1, int y1) {
  for (const auto& p : ReferenceLine(x0, y0, x1, y1)) s.insert(p);
}

inline void AddBox(PixelSet& s, int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) s.insert({x, y});
}

// Keeps the pixels of s inside the inclusive rectangle.
inline PixelSet Within(const PixelSet& s, int left, int top, int right, int bottom) {
  PixelSet out;
  for (const auto& [x, y] : s)
    if (x >= left && x <= right && y >= top && y <= bottom) out.insert({x, y});
  return out;
}

// The pixels of a 1024 x 768 screen (row-major colour indices) that are not colour 0.
inline PixelSet LitPixels(const std::vector<uint8_t>& screen) {
  PixelSet out;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x)
      if (screen[y * 1024 + x] != 0) out.insert({x, y});
  return out;
}

}  // namespace wd::test
