// Lines whose converted end points lie off the screen. The host is meant to keep the clip
// window on the screen; when it does not, a line is drawn as on an unbounded screen and only its
// on-screen pixels are written, so no row beyond 767 is addressed and no byte outside the
// visible display memory is touched.
#include <cstdint>
#include <utility>

#include "display/addressing.h"
#include "driver/draw_state.h"
#include "lines/raster_line.h"

namespace wd {
namespace {

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }
int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

bool OnScreen(int32_t x, int32_t y) { return x >= 0 && x <= kMaxX && y >= 0 && y <= kMaxY; }

// True when both points lie beyond the same screen edge, so no pixel between them is on it.
bool MissesScreen(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return (x0 < 0 && x1 < 0) || (x0 > kMaxX && x1 > kMaxX) || (y0 < 0 && y1 < 0) ||
         (y0 > kMaxY && y1 > kMaxY);
}

// The Bresenham walk of both rasterizers, in 32 bits: x major when |dx| >= |dy| (which draws an
// exact diagonal as the diagonal path does), run from the left or top end, the tie going to
// the straight step. Only pixels on the screen are written. The walk is at most the line's
// length, which the 16-bit pipeline bounds to about 131,000 pixels.
void WalkCut(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool dashed) {
  const int32_t adx = Abs(x1 - x0);
  const int32_t ady = Abs(y1 - y0);
  const bool xMajor = adx >= ady;
  if (xMajor ? x0 > x1 : y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int32_t major = xMajor ? adx : ady;
  const int32_t minor = xMajor ? ady : adx;
  const int32_t minorStep = xMajor ? (y0 <= y1 ? 1 : -1) : (x0 <= x1 ? 1 : -1);
  int32_t error = 2 * minor - major;
  int32_t x = x0, y = y0;
  unsigned phase = 0;
  for (int32_t k = 0; k <= major; ++k) {
    const uint8_t pattern = dashed ? kDashPattern[phase] : 0xFF;
    phase = (phase + 1) & 3;
    if (pattern != 0 && OnScreen(x, y)) {
      LatchedWrite(AddressPixel(static_cast<int>(x), static_cast<int>(y)).Offset(),
                   static_cast<uint8_t>(kPixelMask[x & 7] & pattern));
    }
    const bool stepMinor = error > 0;
    error += stepMinor ? 2 * minor - 2 * major : 2 * minor;
    if (xMajor) {
      ++x;
      if (stepMinor) y += minorStep;
    } else {
      ++y;
      if (stepMinor) x += minorStep;
    }
  }
}

}  // namespace

void RasterLineCut(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (y0 == y1) {
    if (y0 < 0 || y0 > kMaxY) return;
    x0 = Max(x0, 0);
    x1 = Min(x1, kMaxX);
    if (x0 > x1) return;
    RasterLine(static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x1),
               static_cast<int16_t>(y0));
    return;
  }
  if (x0 == x1) {
    if (x0 < 0 || x0 > kMaxX) return;
    y0 = Max(y0, 0);
    y1 = Min(y1, kMaxY);
    if (y0 > y1) return;
    RasterLine(static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x0),
               static_cast<int16_t>(y1));
    return;
  }
  if (MissesScreen(x0, y0, x1, y1)) return;
  PresetDraw();
  WalkCut(x0, y0, x1, y1, false);
}

void RasterDashedLineCut(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (MissesScreen(x0, y0, x1, y1)) return;
  PresetDraw();
  WalkCut(x0, y0, x1, y1, true);
}

}  // namespace wd
