// Drawing of bitmap-font text: one character cell, and a counted string at a host point.
#pragma once

#include <cstdint>

#include "driver/far_ptr.h"

namespace wd {

inline constexpr int kCellSize = 8;
// The overbar lies on this many rows above the cell's bottom row, one blank row above the cell.
inline constexpr int kOverbarRise = 9;

// Draws the cell of character c with its bottom-left pixel at screen (sx, sy), and the overbar
// when c has bit 7. The caller keeps the cell, columns sx..sx+7 and rows sy-7..sy, on the
// screen; an overbar that would lie above row 0 is not drawn.
void DrawGlyph(uint8_t c, int sx, int sy);

// Draws a counted string with its first cell at host point (x, y), at Scale 1 only, clipped by
// whole characters. The current position is not changed.
void DrawString(FarPtr string, int16_t x, int16_t y);

}  // namespace wd
