// The byte-wise writers of the line rasterizer, the box cores, the glyphs and the arrow cursor:
// one row's span (a masked leading byte, whole bytes, a masked tail), one column's run across
// the row-512 bank change, and a cell's rows. Callers must clip: every pixel named lies on the
// screen.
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
  ForEachHalf(y0, y1, [&](int top, int rows) {
    platform::WindowLatchedRows(AddressPixel(x0, top).Offset(), static_cast<uint16_t>(rows),
                                kRowBytes, s.bytes, s.first, s.middle, s.last);
  });
}

// The rows of a cell from row y up, bits[0] on row y, its byte at `at` (from AddressPixel of row
// y), at bit position s: each row one latched write of bits[r] >> s and, when s is not 0, one of
// the bits that spill into the next byte. A step up from row 512 to row 511 takes the lower half
// between the two rows; every other row is reached in the half the window shows.
inline void LatchedBitRowsUp(WindowPos at, int y, const uint8_t* bits, int rows, uint8_t s) {
  constexpr uint16_t kRowUp = static_cast<uint16_t>(-kRowBytes);
  uint16_t offset = at.Offset();
  const int top = y - rows + 1;
  if (AcrossSeam(top, y)) {
    const int upper = RowsToSeam(y);
    platform::WindowLatchedBitRows(offset, static_cast<uint16_t>(upper), kRowUp, bits, s);
    offset = static_cast<uint16_t>(AddressPixel(0, kFirstUpperRow - 1).Offset() +
                                   (offset & (kRowBytes - 1)));
    bits += upper;
    rows -= upper;
  }
  platform::WindowLatchedBitRows(offset, static_cast<uint16_t>(rows), kRowUp, bits, s);
}

// Rows of a cell in the window the caller mapped, from window offset `top` down, rows 128 bytes
// apart, none past FFFFh: row r's two bytes one latched write each of masks[r][0] and, when
// `width` is 2, masks[r][1], left to right and top down, gathered as a curve's walk gathers them.
inline void LatchedByteRows(uint16_t top, int rows, int width, const uint8_t (*masks)[2]) {
  platform::LatchedWriteBatch writes;
  for (int r = 0; r < rows; ++r) {
    const uint16_t row = static_cast<uint16_t>(top + kRowBytes * r);
    for (int i = 0; i < width; ++i) writes.Write(static_cast<uint16_t>(row + i), masks[r][i]);
  }
}

// The rows of a cell from window offset `top` down in the window the caller mapped, rows 128
// bytes apart, none past FFFFh, at bit position s: each row one latched write of bits[r] >> s
// and, when s is not 0, one of the bits that spill into the next byte.
inline void LatchedBitRowsDown(uint16_t top, int rows, const uint8_t* bits, uint8_t s) {
  platform::WindowLatchedBitRows(top, static_cast<uint16_t>(rows), kRowBytes, bits, s);
}

// Writes `mask` to the byte of column x in each of the rows y0..y1 (y0 <= y1): one address, then
// a step of 128 bytes per row, the upper half selected once where the run crosses row 511/512.
inline void WriteRun(int x, int y0, int y1, uint8_t mask) {
  AddressPixel(x, y0).LatchedColumn(static_cast<uint16_t>(y1 - y0 + 1), mask);
}

}  // namespace wd
