// RasterLine with its five paths and RasterDashedLine with its two.
#include "lines/raster_line.h"

#include <utility>

#include "display/addressing.h"
#include "display/span_writer.h"
#include "driver/variables.h"
#include "driver/word_math.h"
#include "raster/line_walk.h"

namespace wd {
namespace {

// The walk's sink for lines on the screen: each pixel a latched write of its mask ANDed with the
// pattern. The bank selection is forced at the first pixel and then changes only where the
// row's half changes.
class LatchedPlot {
 public:
  void operator()(int32_t x, int32_t y, uint8_t pattern) {
    pixels_.Plot(static_cast<int>(x), static_cast<int>(y), pattern);
  }

 private:
  LatchedPixels pixels_{FirstHalf::kForced};
};

// |dx| = |dy| > 0: no error term. One address, then a step of 128 bytes per row, and a step of
// one byte whenever the bit index wraps; the row step finds the row-512 crossing.
void DrawDiagonal(int x0, int y0, int x1, int y1) {
  const bool rightward = (x1 - x0) == (y1 - y0);
  const int xStep = rightward ? 1 : -1;
  const unsigned wrapBit = rightward ? 0 : 7;
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  WindowPos at = AddressPixel(x0, y0);
  unsigned bit = static_cast<unsigned>(x0) & 7;
  for (int count = y1 - y0 + 1; count > 0; --count) {
    LatchedWrite(at.Offset(), kPixelMask[bit]);
    at.Down();
    bit = (bit + static_cast<unsigned>(xStep)) & 7;
    if (bit == wrapBit) at.Move(xStep);
  }
}

}  // namespace

void RasterLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  PresetDraw();
  if (y0 == y1) {
    WriteSpan(AddressPixel(x0, y0), x0, x1, 0x00);
    return;
  }
  if (x0 == x1) {
    WriteRun(x0, y0, y1, kPixelMask[x0 & 7]);
    return;
  }
  if (Abs32(x1 - x0) == Abs32(y1 - y0)) {
    DrawDiagonal(x0, y0, x1, y1);
    return;
  }
  WalkLine(x0, y0, x1, y1, LatchedPlot());
}

void RasterDashedLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  PresetDraw();
  LatchedPlot plot;
  WalkLine(x0, y0, x1, y1, Dashed(plot));
}

}  // namespace wd
