// The coordinate pipeline: clip test in host coordinates, relative to the window's top-left
// corner, divided by the scale through the ScaleTable, moved by the origin.
#pragma once

#include <cstdint>

#include "driver/platform.h"
#include "driver/variables.h"

namespace wd {

// Step 1: inside the clip window, all four bounds inclusive.
inline bool InsideClip(int16_t x, int16_t y) {
  return x >= DrawVars().ClipLeft && x <= DrawVars().ClipRight && y >= DrawVars().ClipTop &&
         y <= DrawVars().ClipBottom;
}

// Step 3 for one relative coordinate (taken as the unsigned 16-bit difference). Returns false
// when the table is needed but holds no word for it, which makes the point undrawable.
inline bool ScaleRelative(uint16_t rel, uint16_t& out) {
  if (DrawVars().Scale == 1) {
    out = rel;
    return true;
  }
  if (DrawVars().ScaleTableSeg == 0 || rel >= uint32_t{DrawVars().ScaleTableParagraphs} * 8 ||
      rel >= 0x8000) {
    return false;
  }
  out = platform::Peek16(DrawVars().ScaleTableSeg, static_cast<uint16_t>(rel * 2));
  return true;
}

// Steps 2 to 4 for a point, without the clip test. The sums are taken without 16-bit wrap, so a
// result outside 0..MaxX / 0..MaxY is truly off the screen. Returns false when the scale table
// has no word for the point.
inline bool ToScreen(int16_t x, int16_t y, int32_t& sx, int32_t& sy) {
  uint16_t rx, ry;
  if (!ScaleRelative(static_cast<uint16_t>(x - DrawVars().ClipLeft), rx) ||
      !ScaleRelative(static_cast<uint16_t>(y - DrawVars().ClipTop), ry)) {
    return false;
  }
  sx = int32_t{rx} + DrawVars().OriginX;
  sy = int32_t{ry} + DrawVars().OriginY;
  return true;
}

inline bool OnScreen(int32_t sx, int32_t sy) {
  return sx >= 0 && sx <= kMaxX && sy >= 0 && sy <= kMaxY;
}

}  // namespace wd
