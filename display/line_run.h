// The physical solid lines: latched writes along the driver's line walk (driver/line_step.h),
// made as runs of the platform, one for each half of the window the line's rows lie in.
// Callers must clip: both ends on the screen, the draw preset in force.
#pragma once

#include <cstdint>

namespace wd {

// The line between two screen pixels with extents adx = |x1 - x0| != ady = |y1 - y0|, both
// ends included, in either order: along x when adx > ady from the left end, else along y from
// the top end. The half is selected as the pixel-by-pixel walk selects it: forced at the first
// pixel, and again at the first pixel past the crossing between row 511 and row 512.
void LatchedLineWalk(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t adx, int32_t ady);

// The line between two screen pixels with |x1 - x0| = |y1 - y0| > 0, in either order: every
// step diagonal, from the top end down. The half is selected by AddressPixel at the first
// pixel, and the step down from row 511 selects the upper half, also after a last pixel on row
// 511 (the window offset carries there, as WindowPos::Down finds).
void LatchedDiagonal(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

}  // namespace wd
