// EraseBox, FillBox and InvertBox: one front end that clamps the box to the clip window and
// converts its corners, and the three cores that write the screen rectangle.
#include "shapes/box.h"

#include <cstdint>

#include "display/addressing.h"
#include "display/span_writer.h"
#include "driver/entries.h"
#include "driver/pipeline.h"
#include "driver/variables.h"
#include "driver/word_math.h"

namespace wd {
namespace {

using BoxCore = void (*)(int16_t, int16_t, int16_t, int16_t);

// One box edge pair in host coordinates, clamped to the window edges lo..hi and made relative
// to lo. False when the box is empty or misses the window.
bool ClampRelative(int16_t a, int16_t b, int16_t lo, int16_t hi, uint16_t& ra, uint16_t& rb) {
  if (a > b || a > hi || b < lo) return false;
  const int16_t first = a > lo ? a : lo;
  const int16_t last = b < hi ? b : hi;
  // Only a window whose edges are reversed leaves nothing between them here.
  if (first > last) return false;
  ra = static_cast<uint16_t>(first - lo);
  rb = static_cast<uint16_t>(last - lo);
  return true;
}

// The front end shared by the three entries. The corners are clamped to the clip window, taken
// through the ScaleTable and moved by the origin. A rectangle the host's window and origin put
// partly off the screen is cut at the screen edge.
void DrawBox(int16_t x0, int16_t y0, int16_t x1, int16_t y1, BoxCore core) {
  uint16_t rx0, rx1, ry0, ry1;
  if (!ClampRelative(x0, x1, DrawVars().ClipLeft, DrawVars().ClipRight, rx0, rx1)) return;
  if (!ClampRelative(y0, y1, DrawVars().ClipTop, DrawVars().ClipBottom, ry0, ry1)) return;
  uint16_t sx0, sx1, sy0, sy1;
  if (!ScaleRelative(rx0, sx0) || !ScaleRelative(rx1, sx1) || !ScaleRelative(ry0, sy0) ||
      !ScaleRelative(ry1, sy1)) {
    return;
  }
  // Table words past the ones the last rebuild wrote are not ordered; such a rectangle is not
  // drawn rather than drawn inside out.
  if (sx0 > sx1 || sy0 > sy1) return;
  const int32_t left = Max32(int32_t{sx0} + DrawVars().OriginX, 0);
  const int32_t right = Min32(int32_t{sx1} + DrawVars().OriginX, kMaxX);
  const int32_t top = Max32(int32_t{sy0} + DrawVars().OriginY, 0);
  const int32_t bottom = Min32(int32_t{sy1} + DrawVars().OriginY, kMaxY);
  if (left > right || top > bottom) return;
  core(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
       static_cast<int16_t>(bottom));
}

}  // namespace

void EraseBoxCore(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  PresetErase();
  if (x0 == x1) {
    WriteRun(x0, y0, y1, static_cast<uint8_t>(~kPixelMask[x0 & 7]));
  } else {
    WriteRows(x0, y0, x1, y1, 0xFF);
  }
  PresetDefault();
}

void FillBoxCore(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  PresetDraw();
  if (x0 == x1) {
    WriteRun(x0, y0, y1, kPixelMask[x0 & 7]);
  } else {
    WriteRows(x0, y0, x1, y1, 0x00);
  }
}

void InvertBoxCore(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  PresetXor();
  EnableAllPlanes();
  if (x0 == x1) {
    // One column: one mask, a run for each half, and the row step after the last row, whose
    // carry test selects the upper half when that row is 511.
    WindowPos at = AddressPixel(x0, y0);
    at.LatchedColumn(static_cast<uint16_t>(y1 - y0 + 1), kPixelMask[x0 & 7]);
    at.Down();
  } else {
    WriteRows(x0, y0, x1, y1, 0x00);
  }
  PresetDefault();
}

void EraseBox(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  DrawBox(x0, y0, x1, y1, EraseBoxCore);
}
void FillBox(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  DrawBox(x0, y0, x1, y1, FillBoxCore);
}
void InvertBox(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  DrawBox(x0, y0, x1, y1, InvertBoxCore);
}

}  // namespace wd
