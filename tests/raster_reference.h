// Plain reference plots for the line and box tests, written pixel by pixel from the rules the
// rasterizers follow, and a reader of the lit pixels of the stand-in's display memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>

#include "machine/adapter.h"

namespace wd::test {

using Pixels = std::set<std::pair<int, int>>;

// The solid line from (x0, y0) to (x1, y1) on an unbounded plane: every x of a horizontal
// line, every y of a vertical one, one pixel per row of an exact diagonal, and otherwise
// Bresenham along the longer axis from its lower end, stepping the minor axis only when the
// error term is above zero (a tie takes the straight step).
inline Pixels RefLine(int x0, int y0, int x1, int y1) {
  Pixels p;
  const int dx = std::abs(x1 - x0);
  const int dy = std::abs(y1 - y0);
  if (dy == 0) {
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) p.insert({x, y0});
  } else if (dx == 0) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) p.insert({x0, y});
  } else if (dx == dy) {
    const int sx = x1 > x0 ? 1 : -1;
    const int sy = y1 > y0 ? 1 : -1;
    for (int i = 0; i <= dx; ++i) p.insert({x0 + i * sx, y0 + i * sy});
  } else if (dx > dy) {
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int sy = y1 >= y0 ? 1 : -1;
    int e = 2 * dy - dx;
    for (int x = x0, y = y0; x <= x1; ++x) {
      p.insert({x, y});
      if (e > 0) {
        y += sy;
        e += 2 * dy - 2 * dx;
      } else {
        e += 2 * dy;
      }
    }
  } else {
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int sx = x1 >= x0 ? 1 : -1;
    int e = 2 * dx - dy;
    for (int y = y0, x = x0; y <= y1; ++y) {
      p.insert({x, y});
      if (e > 0) {
        x += sx;
        e += 2 * dx - 2 * dy;
      } else {
        e += 2 * dx;
      }
    }
  }
  return p;
}

// The dashed line: the same walk along x when |dx| >= |dy| (left to right) and along y
// otherwise (top to bottom), keeping pixels 0, 1, 4, 5, 8, 9, ... counted from the start.
inline Pixels RefDashedLine(int x0, int y0, int x1, int y1) {
  Pixels p;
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
    if (i % 4 < 2) p.insert({x, y});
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
  return p;
}

inline Pixels RefBox(int x0, int y0, int x1, int y1) {
  Pixels p;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) p.insert({x, y});
  return p;
}

inline Pixels OnScreenOnly(const Pixels& in) {
  Pixels out;
  for (const auto& [x, y] : in)
    if (x >= 0 && x <= 1023 && y >= 0 && y <= 767) out.insert({x, y});
  return out;
}

inline Pixels Shifted(const Pixels& in, int dx, int dy) {
  Pixels out;
  for (const auto& [x, y] : in) out.insert({x + dx, y + dy});
  return out;
}

// Every visible pixel whose colour is not `background`, read straight from display memory.
inline Pixels Lit(const machine::Adapter& a, uint8_t background = 0) {
  const uint32_t bg = [&] {
    uint32_t cell = 0;
    for (int p = 0; p < 4; ++p)
      if (background & (1u << p)) cell |= 0xFFu << (8 * p);
    return cell;
  }();
  Pixels p;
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
