// Lines whose converted end points lie off the screen. The host is meant to keep the clip
// window on the screen; when it does not, a line is drawn as on an unbounded screen and only its
// on-screen pixels are written, so no row beyond 767 is addressed and no byte outside the
// visible display memory is touched.
#include <cstdint>

#include "display/addressing.h"
#include "driver/draw_state.h"
#include "driver/pipeline.h"
#include "driver/word_math.h"
#include "lines/raster_line.h"
#include "raster/line_walk.h"

namespace wd {
namespace {

// True when both points lie beyond the same screen edge, so no pixel between them is on it.
bool MissesScreen(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return (x0 < 0 && x1 < 0) || (x0 > kMaxX && x1 > kMaxX) || (y0 < 0 && y1 < 0) ||
         (y0 > kMaxY && y1 > kMaxY);
}

// The walk's sink for lines that may leave the screen: only pixels on the screen, and none
// that the pattern leaves off, get their latched write.
class CutPlot {
 public:
  void operator()(int32_t x, int32_t y, uint8_t pattern) {
    if (pattern == 0 || !OnScreen(x, y)) return;
    pixels_.Plot(static_cast<int>(x), static_cast<int>(y), pattern);
  }

 private:
  LatchedPixels pixels_{FirstHalf::kAsShown};
};

// The steps of the line's walk that can reach the screen: those whose major coordinate is on
// it. A line the 16-bit pipeline lets run to about 131,000 pixels is walked for at most 1,024
// of them.
WalkSteps OnScreenSteps(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return StepsAcross(x0, y0, x1, y1, 0, 0, kMaxX, kMaxY);
}

}  // namespace

void RasterLineCut(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (y0 == y1) {
    if (y0 < 0 || y0 > kMaxY) return;
    x0 = Max32(x0, 0);
    x1 = Min32(x1, kMaxX);
    if (x0 > x1) return;
    RasterLine(static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x1),
               static_cast<int16_t>(y0));
    return;
  }
  if (x0 == x1) {
    if (x0 < 0 || x0 > kMaxX) return;
    y0 = Max32(y0, 0);
    y1 = Min32(y1, kMaxY);
    if (y0 > y1) return;
    RasterLine(static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x0),
               static_cast<int16_t>(y1));
    return;
  }
  if (MissesScreen(x0, y0, x1, y1)) return;
  PresetDraw();
  WalkLine(x0, y0, x1, y1, OnScreenSteps(x0, y0, x1, y1), CutPlot());
}

void RasterDashedLineCut(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (MissesScreen(x0, y0, x1, y1)) return;
  PresetDraw();
  CutPlot plot;
  const WalkSteps steps = OnScreenSteps(x0, y0, x1, y1);
  WalkLine(x0, y0, x1, y1, steps, Dashed(plot, steps.first));
}

}  // namespace wd
