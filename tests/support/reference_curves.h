// Plain references for circles and ovals, written from the geometry rather than from the
// driver's incremental walk.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "support/reference_raster.h"

namespace wd::test {

// The octant of the midpoint circle of radius r, from (0, r) towards the diagonal: y drops by one
// before column x + 1 when the midpoint (x + 1, y - 1/2) lies strictly outside the circle. Points
// with x > y are not part of it.
inline std::vector<std::pair<int, int>> ReferenceOctant(int r) {
  std::vector<std::pair<int, int>> out;
  int y = r;
  for (int x = 0; x <= y; ++x) {
    out.push_back({x, y});
    if (4 * (x + 1) * (x + 1) + (2 * y - 1) * (2 * y - 1) > 4 * r * r) --y;
  }
  return out;
}

// A pixel multiset: how many times each pixel is drawn.
using PlotCounts = std::map<std::pair<int, int>, int>;

// Every plot of an outlined oval about (cx, cy), radii rx, ry > 0: the straight segments of a
// wide or tall oval, then the eight reflections of each octant point, the right-hand (or lower)
// ones pushed out by d = |rx - ry| and the others the opposite way.
inline PlotCounts ReferenceOvalPlots(int cx, int cy, int rx, int ry) {
  PlotCounts counts;
  const int r = rx < ry ? rx : ry;
  const int d = rx < ry ? ry - rx : rx - ry;
  const int sx = rx > ry ? d : 0, sy = ry > rx ? d : 0;
  if (rx > ry) {
    for (int x = cx - d; x <= cx + d; ++x) {
      ++counts[{x, cy + r}];
      ++counts[{x, cy - r}];
    }
  } else if (ry > rx) {
    for (int y = cy - d; y <= cy + d; ++y) {
      ++counts[{cx + r, y}];
      ++counts[{cx - r, y}];
    }
  }
  for (const auto& [a, b] : ReferenceOctant(r)) {
    // (x, y) on the circle, then pushed right or left, down or up, by the side it lies on.
    const std::pair<int, int> reflections[8] = {{a, b},  {b, a},  {b, -a},  {-b, -a},
                                                {-b, a}, {a, -b}, {-a, -b}, {-a, b}};
    const bool right[8] = {true, true, true, false, false, true, false, false};
    const bool lower[8] = {true, true, false, false, true, false, false, true};
    for (int i = 0; i < 8; ++i) {
      const int x = reflections[i].first + (right[i] ? sx : -sx);
      const int y = reflections[i].second + (lower[i] ? sy : -sy);
      ++counts[{cx + x, cy + y}];
    }
  }
  return counts;
}

inline PixelSet Drawn(const PlotCounts& counts) {
  PixelSet s;
  for (const auto& [p, n] : counts) s.insert(p);
  return s;
}

// What XOR leaves on a cleared screen: the pixels drawn an odd number of times.
inline PixelSet DrawnOddTimes(const PlotCounts& counts) {
  PixelSet s;
  for (const auto& [p, n] : counts)
    if (n % 2) s.insert(p);
  return s;
}

// The filled circle: in each row, everything between the outline's outermost pixels.
inline PixelSet ReferenceDisk(int cx, int cy, int r) {
  std::map<int, int> halfWidth;
  for (const auto& [p, n] : ReferenceOvalPlots(0, 0, r, r)) {
    const int w = p.first < 0 ? -p.first : p.first;
    if (!halfWidth.count(p.second) || halfWidth[p.second] < w) halfWidth[p.second] = w;
  }
  PixelSet s;
  for (const auto& [row, w] : halfWidth)
    for (int x = -w; x <= w; ++x) s.insert({cx + x, cy + row});
  return s;
}

inline void AddDisk(PixelSet& s, int cx, int cy, int r) {
  for (const auto& p : ReferenceDisk(cx, cy, r)) s.insert(p);
}

}  // namespace wd::test
