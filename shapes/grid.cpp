// DrawGrid and DrawGridOffset: single-pixel dots at a fixed spacing over the clip window,
// computed in screen pixels with one integer step per axis.
#include <cstdint>

#include "display/addressing.h"
#include "driver/entries.h"
#include "driver/pipeline.h"
#include "driver/variables.h"

namespace wd {
namespace {

// Dots the window can hold along one axis from an offset, or 0 when it holds none. A reversed
// window and an offset of 8000h or more (a negative one) draw nothing, where the 16-bit
// difference could wrap to a count of dots outside the window.
uint32_t DotCount(int16_t low, int16_t high, uint16_t offset, uint16_t spacing) {
  if (high < low || offset > 0x7FFF) return 0;
  const int16_t extent = static_cast<int16_t>(high - low - offset);
  if (extent < 0) return 0;
  return static_cast<uint16_t>(extent) / spacing + 1u;
}

// Index of the first dot at or right of (or below) screen coordinate 0 for a walk from start.
uint32_t FirstOnScreen(int32_t start, uint16_t step) {
  return start >= 0 ? 0 : static_cast<uint32_t>((-start + step - 1) / step);
}

void PlotGrid(uint16_t spacing, uint16_t offX, uint16_t offY) {
  // Spacing and Scale are divisors; the host keeps both at 1 or more.
  if (spacing == 0 || DrawVars().Scale == 0) return;
  const uint32_t columns = DotCount(DrawVars().ClipLeft, DrawVars().ClipRight, offX, spacing);
  if (columns == 0) return;
  const uint32_t rows = DotCount(DrawVars().ClipTop, DrawVars().ClipBottom, offY, spacing);
  if (rows == 0) return;

  const uint16_t scale = DrawVars().Scale;
  const uint16_t step = spacing / scale;
  const int32_t x0 = offX / scale + DrawVars().OriginX;
  const int32_t y0 = offY / scale + DrawVars().OriginY;
  BeginPlot();

  if (step == 0) {
    // Every dot falls on the start pixel. Plotting it once for an odd number of dots and twice
    // for an even number leaves it as columns x rows plots would under OR and XOR alike, without
    // walking up to a thousand million dots.
    if (!OnScreen(x0, y0)) return;
    const int times = (columns * rows) % 2 == 1 ? 1 : 2;
    for (int k = 0; k < times; ++k) PlotPixelFast(static_cast<int>(x0), static_cast<int>(y0));
    return;
  }

  // The counts keep every dot in the window, and the host keeps the window on the screen. Dots
  // that a misplaced window would put off the screen are skipped: the walks start at the first
  // row and column on the screen and stop past its right or bottom edge.
  const uint32_t j0 = FirstOnScreen(y0, step);
  const uint32_t i0 = FirstOnScreen(x0, step);
  for (uint32_t j = j0; j < rows; ++j) {
    const int64_t y = y0 + int64_t{j} * step;
    if (y > kMaxY) break;
    for (uint32_t i = i0; i < columns; ++i) {
      const int64_t x = x0 + int64_t{i} * step;
      if (x > kMaxX) break;
      PlotPixelFast(static_cast<int>(x), static_cast<int>(y));
    }
  }
}

}  // namespace

void DrawGrid(int16_t spacing) { PlotGrid(static_cast<uint16_t>(spacing), 0, 0); }

void DrawGridOffset(int16_t spacing, int16_t offX, int16_t offY) {
  PlotGrid(static_cast<uint16_t>(spacing), static_cast<uint16_t>(offX),
           static_cast<uint16_t>(offY));
}

}  // namespace wd
