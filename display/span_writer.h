// The byte-wise writers of the line rasterizer and the box cores: one row's span (a masked leading
// byte, whole bytes, a masked tail) and one column's run across the row-512 bank change. Callers
// must clip: every pixel named lies on the screen.
#pragma once

#include <cstdint>

#include "display/addressing.h"

namespace wd {

// The bytes of the span x0..x1 (x0 <= x1) of a row and their masks, each XORed with `flip`: 00h
// gives the span's masks, FFh their complements (the erase core's AND masks). A span within one
// byte is that byte alone, with all three masks alike; a longer one has its edge bytes' masks in
// `first` and `last` (FFh ^ flip for an edge on a byte boundary) and `middle` between. The last
// byte always holds at least its first pixel, so x1 is written.
struct SpanBytes {
  uint16_t bytes;
  uint8_t first, middle, last;
};

inline SpanBytes SpanBytesOf(int x0, int x1, uint8_t flip) {
  const int b = x0 & 7;
  const int n = x1 - x0;
  if (n + b <= 7) {
    const uint8_t only = static_cast<uint8_t>((kLeftEdgeMask[b] & kRightEdgeMask[n + b]) ^ flip);
    return {1, only, only, only};
  }
  // The pixels of the span after the first byte, less one.
  const int rest = n + b - 8;
  return {static_cast<uint16_t>(2 + (rest >> 3)), static_cast<uint8_t>(kLeftEdgeMask[b] ^ flip),
          static_cast<uint8_t>(0xFF ^ flip), static_cast<uint8_t>(kRightEdgeMask[rest & 7] ^ flip)};
}

// Writes the pixels x0..x1 (x0 <= x1) of one row; `at` is the byte that holds x0. Every mask
// byte is XORed with `flip`, as SpanBytesOf says.
inline void WriteSpan(WindowPos at, int x0, int x1, uint8_t flip) {
  const SpanBytes s = SpanBytesOf(x0, x1, flip);
  uint16_t offset = at.Offset();
  const uint16_t last = static_cast<uint16_t>(offset + s.bytes - 1);
  if (s.bytes > 1) {
    // A span that starts on a byte boundary (first is middle) starts its run there.
    if (s.first != s.middle) {
      LatchedWrite(offset, s.first);
      ++offset;
    }
    // The whole bytes as one run of latched writes.
    LatchedWriteRun(offset, static_cast<uint16_t>(last - offset), 1, s.middle);
  }
  LatchedWrite(last, s.last);
}

// Writes the span x0..x1 (x0 <= x1) of each of the rows y0..y1 (y0 <= y1), from the top down,
// with its masks XORed with `flip`: the rows of each half as one run of latched writes, the upper
// half selected once, where the rows cross from row 511 to row 512.
inline void WriteRows(int x0, int y0, int x1, int y1, uint8_t flip) {
  // One row (a crosshair's arm, a one-row box) costs less as the span alone.
  if (y0 == y1) return WriteSpan(AddressPixel(x0, y0), x0, x1, flip);
  const SpanBytes s = SpanBytesOf(x0, x1, flip);
  const WindowPos top = AddressPixel(x0, y0);
  const int lowerLast = y1 < kFirstUpperRow || y0 >= kFirstUpperRow ? y1 : kFirstUpperRow - 1;
  platform::WindowLatchedRows(top.Offset(), static_cast<uint16_t>(lowerLast - y0 + 1), kRowBytes,
                              s.bytes, s.first, s.middle, s.last);
  if (lowerLast == y1) return;
  SelectUpperHalf();
  platform::WindowLatchedRows(static_cast<uint16_t>(kRowOffsetTable[kFirstUpperRow] + (x0 >> 3)),
                              static_cast<uint16_t>(y1 - lowerLast), kRowBytes, s.bytes, s.first,
                              s.middle, s.last);
}

// Writes `mask` to the byte of column x in each of the rows y0..y1 (y0 <= y1): one address, then
// a step of 128 bytes per row, the upper half selected once where the run crosses row 511/512.
inline void WriteRun(int x, int y0, int y1, uint8_t mask) {
  AddressPixel(x, y0).LatchedColumn(static_cast<uint16_t>(y1 - y0 + 1), mask);
}

}  // namespace wd
