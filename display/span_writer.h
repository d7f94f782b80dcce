// The byte-wise writers of the line rasterizer and the box cores: one row's span (a masked leading
// byte, whole bytes, a masked tail) and one column's run across the row-512 bank change. Callers
// must clip: every pixel named lies on the screen.
#pragma once

#include <cstdint>

#include "display/addressing.h"

namespace wd {

// Writes the pixels x0..x1 (x0 <= x1) of one row; `at` is the byte that holds x0. Every mask
// byte is XORed with `flip` before it is written: 00h writes the span's masks, FFh their
// complements (the erase core's AND masks).
inline void WriteSpan(WindowPos at, int x0, int x1, uint8_t flip) {
  uint16_t offset = at.Offset();
  int n = x1 - x0;
  const int b = x0 & 7;
  if (b != 0) {
    if (n + b <= 7) {
      LatchedWrite(offset, static_cast<uint8_t>((kLeftEdgeMask[b] & kRightEdgeMask[n + b]) ^ flip));
      return;
    }
    LatchedWrite(offset, static_cast<uint8_t>(kLeftEdgeMask[b] ^ flip));
    ++offset;
    n = x1 - ((x0 - b) + 8);
  }
  // The whole bytes as one run of latched writes.
  const uint16_t wholeBytes = static_cast<uint16_t>(n >> 3);
  LatchedWriteRun(offset, wholeBytes, 1, static_cast<uint8_t>(0xFF ^ flip));
  offset = static_cast<uint16_t>(offset + wholeBytes);
  // The last byte always holds at least its first pixel, so x1 is written.
  LatchedWrite(offset, static_cast<uint8_t>(kRightEdgeMask[n & 7] ^ flip));
}

// Writes `mask` to the byte of column x in each of the rows y0..y1 (y0 <= y1): one address, then
// a step of 128 bytes per row, the upper half selected once where the run crosses row 511/512.
inline void WriteRun(int x, int y0, int y1, uint8_t mask) {
  AddressPixel(x, y0).LatchedColumn(static_cast<uint16_t>(y1 - y0 + 1), mask);
}

}  // namespace wd
