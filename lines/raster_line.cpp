// RasterLine with its five paths and RasterDashedLine with its two: the solid lines' special
// cases first, the rest handed to the physical line runs (display/line_run.h).
#include "lines/raster_line.h"

#include "display/addressing.h"
#include "display/line_run.h"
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
  const int32_t adx = Abs32(x1 - x0);
  const int32_t ady = Abs32(y1 - y0);
  if (adx == ady) return LatchedDiagonal(x0, y0, x1, y1);
  LatchedLineWalk(x0, y0, x1, y1, adx, ady);
}

void RasterDashedLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  PresetDraw();
  LatchedPlot plot;
  WalkLine(x0, y0, x1, y1, Dashed(plot));
}

}  // namespace wd
