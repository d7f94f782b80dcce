// RasterLine with its five paths and RasterDashedLine with its two.
#include "lines/raster_line.h"

#include <utility>

#include "display/addressing.h"
#include "driver/variables.h"
#include "lines/raster_span.h"

namespace wd {
namespace {

int Abs(int v) { return v < 0 ? -v : v; }

// Bresenham with x as the major axis (|dx| >= |dy|), drawn from left to right. The error term
// and both increments stay within 16 bits for screen points. The bank is forced at the first
// pixel and then changed only when the row's half changes. With kDashed every mask is ANDed
// with the dash pattern; every pixel position still gets its latched write.
template <bool kDashed>
void DrawXMajor(int x0, int y0, int x1, int y1) {
  const int adx = Abs(x1 - x0);
  const int ady = Abs(y1 - y0);
  const int straight = 2 * ady;
  const int diagonal = 2 * ady - 2 * adx;
  int error = 2 * ady - adx;
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int yStep = y0 <= y1 ? 1 : -1;
  DisplayVars().BankState = kBankUnset;
  unsigned phase = 0;
  for (int x = x0, y = y0;; ++x) {
    SelectHalfForRow(y);
    uint8_t mask = kPixelMask[x & 7];
    if constexpr (kDashed) {
      mask &= kDashPattern[phase];
      phase = (phase + 1) & 3;
    }
    LatchedWrite(static_cast<uint16_t>(kRowOffsetTable[y] + (x >> 3)), mask);
    if (x >= x1) break;
    if (error > 0) {
      y += yStep;
      error += diagonal;
    } else {
      error += straight;
    }
  }
}

// Bresenham with y as the major axis (|dy| > |dx|), drawn from top to bottom.
template <bool kDashed>
void DrawYMajor(int x0, int y0, int x1, int y1) {
  const int adx = Abs(x1 - x0);
  const int ady = Abs(y1 - y0);
  const int straight = 2 * adx;
  const int diagonal = 2 * adx - 2 * ady;
  int error = 2 * adx - ady;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int xStep = x0 <= x1 ? 1 : -1;
  DisplayVars().BankState = kBankUnset;
  unsigned phase = 0;
  for (int x = x0, y = y0;; ++y) {
    SelectHalfForRow(y);
    uint8_t mask = kPixelMask[x & 7];
    if constexpr (kDashed) {
      mask &= kDashPattern[phase];
      phase = (phase + 1) & 3;
    }
    LatchedWrite(static_cast<uint16_t>(kRowOffsetTable[y] + (x >> 3)), mask);
    if (y >= y1) break;
    if (error > 0) {
      x += xStep;
      error += diagonal;
    } else {
      error += straight;
    }
  }
}

// |dx| = |dy| > 0: no error term. One address, then a step of 128 bytes per row, and a step of
// one byte whenever the bit index wraps; the carry of the row step finds the row-512 crossing.
void DrawDiagonal(int x0, int y0, int x1, int y1) {
  const bool rightward = (x1 - x0) == (y1 - y0);
  const int xStep = rightward ? 1 : -1;
  const unsigned wrapBit = rightward ? 0 : 7;
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  uint16_t offset = AddressPixel(x0, y0);
  unsigned bit = static_cast<unsigned>(x0) & 7;
  for (int count = y1 - y0 + 1; count > 0; --count) {
    LatchedWrite(offset, kPixelMask[bit]);
    offset = NextRowSelecting(offset);
    bit = (bit + static_cast<unsigned>(xStep)) & 7;
    if (bit == wrapBit) offset = static_cast<uint16_t>(offset + xStep);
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
  const int adx = Abs(x1 - x0);
  const int ady = Abs(y1 - y0);
  if (adx > ady) {
    DrawXMajor<false>(x0, y0, x1, y1);
  } else if (adx < ady) {
    DrawYMajor<false>(x0, y0, x1, y1);
  } else {
    DrawDiagonal(x0, y0, x1, y1);
  }
}

void RasterDashedLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  PresetDraw();
  if (Abs(x1 - x0) >= Abs(y1 - y0)) {
    DrawXMajor<true>(x0, y0, x1, y1);
  } else {
    DrawYMajor<true>(x0, y0, x1, y1);
  }
}

}  // namespace wd
