// DrawBitmapRel: a one-bit bitmap from the host's memory at its own pixel size, placed through
// the coordinate pipeline, clipped row-exactly at the top and bottom and in whole bytes at the
// left and right, optionally turned first.
#include <cstdint>

#include "bitmap/orient.h"
#include "display/addressing.h"
#include "driver/entries.h"
#include "driver/pipeline.h"
#include "driver/variables.h"
#include "driver/word_math.h"

namespace wd {
namespace {

// Offset of byte `column` of row `row` from a bitmap's start. The bitmap lies within one
// segment, so the offset wraps as a 16-bit offset does.
uint16_t ByteOffset(int32_t row, int32_t rowBytes, int32_t column = 0) {
  return static_cast<uint16_t>(static_cast<uint32_t>(row) * static_cast<uint32_t>(rowBytes) +
                               static_cast<uint32_t>(column));
}

// Draws `rows` rows of n bytes (row stride n) with the top-left pixel at screen (sx, sy), in the
// current colour and raster operation. A row shifted by s = sx AND 7 carries each byte's low s
// bits into the next display byte and so touches n + 1 of them. Bytes and rows that a misplaced
// bitmap would put off the screen are not written.
void BlitBitmap(FarPtr bitmap, int32_t rows, int32_t n, int32_t sx, int32_t sy) {
  PresetDraw();
  const int32_t firstRow = sy < 0 ? -sy : 0;
  const int32_t endRow = rows < kScreenRows - sy ? rows : kScreenRows - sy;
  if (firstRow >= endRow) return;

  const int s = sx & 7;
  const int32_t byteX = sx >> 3;  // floor, also left of the screen
  const int32_t outBytes = n + (s != 0 ? 1 : 0);
  const int32_t firstOut = byteX < 0 ? -byteX : 0;
  const int32_t endOut = outBytes < kScreenRowBytes - byteX ? outBytes : kScreenRowBytes - byteX;
  if (firstOut >= endOut) return;

  WindowPos rowStart = AddressPixel(0, static_cast<int>(sy + firstRow));
  for (int32_t r = firstRow; r < endRow; ++r) {
    const FarPtr row = bitmap.Plus(ByteOffset(r, n));
    const uint16_t at = static_cast<uint16_t>(rowStart.Offset() + byteX);
    if (s == 0) {
      for (int32_t j = firstOut; j < endOut; ++j) {
        LatchedWrite(static_cast<uint16_t>(at + j), row.Byte(static_cast<uint16_t>(j)));
      }
    } else {
      unsigned carry = firstOut > 0 ? row.Byte(static_cast<uint16_t>(firstOut - 1)) : 0;
      for (int32_t j = firstOut; j < endOut; ++j) {
        const unsigned b = j < n ? row.Byte(static_cast<uint16_t>(j)) : 0;
        LatchedWrite(static_cast<uint16_t>(at + j),
                     static_cast<uint8_t>((carry << (8 - s)) | (b >> s)));
        carry = b;
      }
    }
    rowStart.Down();
  }
}

// ceil(v / Scale) for v > 0, through the ScaleTable as the pipeline divides. False when the
// table has no word for it.
bool CeilScaled(int32_t v, int32_t& out) {
  if (DrawVars().Scale == 1) {
    out = v;
    return true;
  }
  uint16_t q;
  if (!ScaleRelative(static_cast<uint16_t>(v + DrawVars().Scale - 1), q)) return false;
  out = q;
  return true;
}

// A positive cut, in bitmap pixels, for a 16-bit difference; 0 when the difference is not
// positive.
bool Cut(int16_t difference, int32_t& out) {
  out = 0;
  return difference <= 0 || CeilScaled(difference, out);
}

// v / Scale rounded toward zero, for a window-relative host coordinate of either sign.
bool ScaledTowardZero(int16_t v, int32_t& out) {
  uint16_t q;
  if (v >= 0) {
    if (!ScaleRelative(static_cast<uint16_t>(v), q)) return false;
    out = q;
  } else {
    if (!ScaleRelative(static_cast<uint16_t>(-int32_t{v}), q)) return false;
    out = -int32_t{q};
  }
  return true;
}

// extent x scale, or 32768 when the product would pass 31 bits: an extent past a word already
// fits no word once scaled, and the product is only ever tested against a word.
int32_t ScaledExtent(int32_t extent, uint16_t scale) {
  if (extent <= 32767 || scale == 0) return extent * scale;
  return 32768;
}

// Raises the cuts `low` and `high` of a run of `count` screen pixels from `first` so that it
// stays within origin + the ScaleTable words of 0 and of `extent`, the window's two edges as
// the pipeline places them. A window the table does not reach is left to the cuts as they are.
void WithinScaledEdge(int32_t first, int32_t count, int16_t origin, uint16_t extent, int32_t& low,
                      int32_t& high) {
  if (DrawVars().Scale == 1) return;
  uint16_t lowEdge, highEdge;
  if (!ScaleRelative(0, lowEdge) || !ScaleRelative(extent, highEdge)) return;
  const int32_t beforeLow = origin + int32_t{lowEdge} - first;
  const int32_t pastHigh = first + count - 1 - (origin + int32_t{highEdge});
  if (beforeLow > low) low = beforeLow;
  if (pastHigh > high) high = pastHigh;
}

}  // namespace

void DrawBitmapRel(FarPtr bitmap, uint16_t rows, uint16_t rowBytes, int16_t dx, int16_t dy,
                   uint16_t lastColumn, uint16_t lastRow, uint16_t orientationWord) {
  // The corner moves whether or not anything is drawn.
  DrawVars().CurX = static_cast<int16_t>(DrawVars().CurX + dx);
  DrawVars().CurY = static_cast<int16_t>(DrawVars().CurY + dy);
  const int16_t x = DrawVars().CurX;
  const int16_t y = DrawVars().CurY;

  // Orientations the driver cannot turn within the CaptureBuffer draw nothing.
  const uint8_t orientation = static_cast<uint8_t>(orientationWord);
  if (orientation > kLastOrientation) return;
  if (orientation != 0 && !CanOrient(lastColumn, lastRow, orientation, rows, rowBytes)) return;

  // The extent in host units, as 16-bit products and sums. A bitmap whose extent, edges or
  // distances from the window do not fit a signed word lies beyond any window the host can set:
  // the 16-bit values would wrap and place its cuts and rows outside the window, so it is not
  // drawn.
  const uint16_t scale = DrawVars().Scale;
  const int32_t across32 = ScaledExtent(int32_t{rowBytes} * 8, scale);
  const int32_t down32 = ScaledExtent(rows, scale);
  if (!FitsInt16(across32) || !FitsInt16(down32) || !FitsInt16(x + across32 - 1) ||
      !FitsInt16(y + down32 - 1) || !FitsInt16(y + down32 - 1 - DrawVars().ClipBottom) ||
      !FitsInt16(int32_t{DrawVars().ClipTop} - y) ||
      !FitsInt16(x + across32 - 1 - DrawVars().ClipRight) ||
      !FitsInt16(int32_t{DrawVars().ClipLeft} - x) ||
      !FitsInt16(int32_t{x} - DrawVars().ClipLeft) || !FitsInt16(int32_t{y} - DrawVars().ClipTop)) {
    return;
  }
  const int16_t across = static_cast<int16_t>(across32);
  const int16_t down = static_cast<int16_t>(down32);
  if (x > DrawVars().ClipRight || y > DrawVars().ClipBottom ||
      static_cast<int16_t>(x + across) < DrawVars().ClipLeft ||
      static_cast<int16_t>(y + down) < DrawVars().ClipTop) {
    return;
  }

  int32_t bottom, top, right, left;
  if (!Cut(static_cast<int16_t>(y + down - 1 - DrawVars().ClipBottom), bottom) ||
      !Cut(static_cast<int16_t>(DrawVars().ClipTop - y), top) ||
      !Cut(static_cast<int16_t>(x + across - 1 - DrawVars().ClipRight), right) ||
      !Cut(static_cast<int16_t>(DrawVars().ClipLeft - x), left)) {
    return;
  }

  int32_t relX, relY;
  if (!ScaledTowardZero(static_cast<int16_t>(x - DrawVars().ClipLeft), relX) ||
      !ScaledTowardZero(static_cast<int16_t>(y - DrawVars().ClipTop), relY)) {
    return;
  }
  const int32_t sx = DrawVars().OriginX + relX;
  const int32_t sy0 = DrawVars().OriginY + relY;
  // The cuts come through ScaleTable words past the window's own, which for a table the host
  // has written over need not agree with those that place the window: the bitmap is kept
  // within the window's edges as its own words place them as well.
  WithinScaledEdge(sx, int32_t{rowBytes} * 8, DrawVars().OriginX,
                   static_cast<uint16_t>(DrawVars().ClipRight - DrawVars().ClipLeft), left, right);
  WithinScaledEdge(sy0, rows, DrawVars().OriginY,
                   static_cast<uint16_t>(DrawVars().ClipBottom - DrawVars().ClipTop), top, bottom);
  const int32_t sy = sy0 + top;
  const int32_t drawnRows = int32_t{rows} - top - bottom;

  if (left == 0 && right == 0) {
    if (drawnRows <= 0) return;
    if (orientation != 0) bitmap = OrientBitmap(bitmap, lastColumn, lastRow, orientation);
    BlitBitmap(bitmap.Plus(ByteOffset(top, rowBytes)), drawnRows, rowBytes, sx, sy);
    return;
  }

  // Every byte even partly outside the window is dropped.
  const int32_t leftBytes = (left + 7) >> 3;
  const int32_t rightBytes = (right + 7) >> 3;
  const int32_t visibleBytes = int32_t{rowBytes} - leftBytes - rightBytes;
  if (visibleBytes <= 0 || drawnRows <= 0) return;
  if (orientation != 0) bitmap = OrientBitmap(bitmap, lastColumn, lastRow, orientation);
  // Row by row, each addressed afresh; rows off the screen are not visited.
  const int32_t firstRow = sy < 0 ? -sy : 0;
  const int32_t endRow = drawnRows < kScreenRows - sy ? drawnRows : kScreenRows - sy;
  for (int32_t r = firstRow; r < endRow; ++r) {
    const FarPtr row = bitmap.Plus(ByteOffset(top + r, rowBytes, leftBytes));
    BlitBitmap(row, 1, visibleBytes, sx + 8 * leftBytes, sy + r);
  }
}

}  // namespace wd
