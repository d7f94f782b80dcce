// OrientBitmap: quarter turns, the half turn and the mirrors of a one-bit bitmap, built in the
// CaptureBuffer. Codes 4 to 7 are the top-to-bottom mirror followed by the turn of code
// (code XOR 2) AND 3.
#include "bitmap/orient.h"

#include "display/buffers.h"
#include "driver/platform.h"
#include "driver/variables.h"

namespace wd {
namespace {

constexpr uint32_t kMaxTurnArea = 65527;         // (lastColumn + 9) x (lastRow + 9)
constexpr uint16_t kFirstUnturnableLast = 1016;  // rows of 128 bytes
constexpr uint8_t kMirrorBit = 4;
enum : uint8_t { kAsStored = 0, kCounterClockwise = 1, kHalfTurn = 2, kClockwise = 3 };

uint16_t RowBytesFor(uint16_t lastPixel) { return static_cast<uint16_t>((lastPixel >> 3) + 1); }

void SetPixel(FarPtr image, uint16_t rowBytes, uint16_t column, uint16_t row) {
  const FarPtr at = image.Plus(static_cast<uint16_t>(row * rowBytes + (column >> 3)));
  at.SetByte(static_cast<uint8_t>(at.Byte() | (0x80u >> (column & 7))));
}

// The plain turn: each set source pixel ORed into the cleared turned bitmap, bit by bit.
void TurnByBits(FarPtr source, FarPtr turned, uint16_t lastColumn, uint16_t lastRow,
                uint8_t orientation) {
  const uint16_t width = static_cast<uint16_t>(lastColumn + 1);
  const uint16_t height = static_cast<uint16_t>(lastRow + 1);
  const uint16_t storedRowBytes = RowBytesFor(lastColumn);
  const uint16_t turnedRowBytes = orientation == kHalfTurn ? storedRowBytes : RowBytesFor(lastRow);
  for (uint16_t r = 0; r < height; ++r) {
    const FarPtr row = source.Plus(static_cast<uint16_t>(r * storedRowBytes));
    for (uint16_t i = 0; i < storedRowBytes; ++i) {
      const uint8_t bits = row.Byte(i);
      if (bits == 0) continue;
      for (uint16_t bit = 0; bit < 8; ++bit) {
        const uint16_t c = static_cast<uint16_t>(8 * i + bit);
        if (c > lastColumn) break;  // spare bits are not read
        if ((bits & (0x80u >> bit)) == 0) continue;
        switch (orientation) {
          case kCounterClockwise:
            SetPixel(turned, turnedRowBytes, r, static_cast<uint16_t>(width - 1 - c));
            break;
          case kHalfTurn:
            SetPixel(turned, turnedRowBytes, static_cast<uint16_t>(width - 1 - c),
                     static_cast<uint16_t>(height - 1 - r));
            break;
          default:  // kClockwise
            SetPixel(turned, turnedRowBytes, static_cast<uint16_t>(height - 1 - r), c);
            break;
        }
      }
    }
  }
}

// The bits of a byte in the opposite order.
uint8_t Reversed(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0u) >> 4 | (b & 0x0Fu) << 4);
  b = static_cast<uint8_t>((b & 0xCCu) >> 2 | (b & 0x33u) << 2);
  return static_cast<uint8_t>((b & 0xAAu) >> 1 | (b & 0x55u) << 1);
}

// The eight rows of an 8 x 8 block of pixels, leftmost pixel in bit 7, turned about its
// diagonal in place: afterwards row m holds column m, row 0's pixel in bit 7.
void Transpose8(uint8_t (&rows)[8]) {
  uint32_t x = uint32_t{rows[0]} << 24 | uint32_t{rows[1]} << 16 | uint32_t{rows[2]} << 8 | rows[3];
  uint32_t y = uint32_t{rows[4]} << 24 | uint32_t{rows[5]} << 16 | uint32_t{rows[6]} << 8 | rows[7];
  uint32_t t = (x ^ (x >> 7)) & 0x00AA00AAu;
  x = x ^ t ^ (t << 7);
  t = (y ^ (y >> 7)) & 0x00AA00AAu;
  y = y ^ t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCCu;
  x = x ^ t ^ (t << 14);
  t = (y ^ (y >> 14)) & 0x0000CCCCu;
  y = y ^ t ^ (t << 14);
  t = (x & 0xF0F0F0F0u) | ((y >> 4) & 0x0F0F0F0Fu);
  y = ((x << 4) & 0xF0F0F0F0u) | (y & 0x0F0F0F0Fu);
  for (int k = 0; k < 4; ++k) {
    rows[k] = static_cast<uint8_t>(t >> (24 - 8 * k));
    rows[4 + k] = static_cast<uint8_t>(y >> (24 - 8 * k));
  }
}

// The same turn by whole bytes: each byte of the turned bitmap is made at once, from one 8 x 8
// block of source pixels (a quarter turn) or from the source bytes it mirrors (the half turn),
// and stored when it is not 0. Each turned byte takes its bits from one block alone, so storing
// it leaves what ORing its bits in would. The source must not overlap the turned bitmap.
void TurnByBytes(FarPtr source, FarPtr turned, uint16_t lastColumn, uint16_t lastRow,
                 uint8_t orientation) {
  const int width = lastColumn + 1;
  const int height = lastRow + 1;
  const uint16_t storedRowBytes = RowBytesFor(lastColumn);

  if (orientation == kHalfTurn) {
    // Turned row height - 1 - r, byte k: source pixels width - 1 - 8k down to width - 8 - 8k,
    // the window of eight from c0 = width - 8 - 8k (at least -7), reversed; k from the last
    // byte (c0 lowest) to the first, so that each source byte is read once.
    const int shift = width & 7;  // c0 mod 8, the same for every k
    for (int r = 0; r < height; ++r) {
      const FarPtr row = source.Plus(static_cast<uint16_t>(r * storedRowBytes));
      const FarPtr out = turned.Plus(static_cast<uint16_t>((height - 1 - r) * storedRowBytes));
      int q = (width - 8 - 8 * (storedRowBytes - 1)) >> 3;  // floor(c0 / 8): -1 or 0
      unsigned low = q < 0 ? 0u : row.Byte(static_cast<uint16_t>(q));
      for (int k = storedRowBytes - 1; k >= 0; --k, ++q) {
        unsigned window = low;
        if (shift != 0) {
          const unsigned high = row.Byte(static_cast<uint16_t>(q + 1));
          window = ((low << 8 | high) >> (8 - shift)) & 0xFFu;
          low = high;
        } else if (k > 0) {
          low = row.Byte(static_cast<uint16_t>(q + 1));
        }
        const uint8_t b = Reversed(static_cast<uint8_t>(window));
        if (b != 0) out.Plus(static_cast<uint16_t>(k)).SetByte(b);
      }
    }
    return;
  }

  // Quarter turns. Counter-clockwise: turned row width - 1 - c, byte k holds source rows 8k to
  // 8k + 7 of column c. Clockwise: turned row c, byte k holds source rows height - 1 - 8k down
  // to height - 8 - 8k.
  const uint16_t turnedRowBytes = RowBytesFor(lastRow);
  for (int k = 0; k < turnedRowBytes; ++k) {
    for (int i = 0; i < storedRowBytes; ++i) {
      uint8_t block[8];
      uint8_t any = 0;
      for (int j = 0; j < 8; ++j) {
        const int r = orientation == kCounterClockwise ? 8 * k + j : height - 1 - 8 * k - j;
        uint8_t b = 0;
        if (r >= 0 && r < height) b = source.Byte(static_cast<uint16_t>(r * storedRowBytes + i));
        block[j] = b;
        any |= b;
      }
      if (any == 0) continue;
      Transpose8(block);
      for (int m = 0; m < 8; ++m) {
        const int c = 8 * i + m;
        if (c > lastColumn) break;  // the spare bits' columns are not turned
        if (block[m] == 0) continue;
        const int turnedRow = orientation == kCounterClockwise ? width - 1 - c : c;
        turned.Plus(static_cast<uint16_t>(turnedRow * turnedRowBytes + k)).SetByte(block[m]);
      }
    }
  }
}

// Whether `n` bytes from `p` lie within their segment, in conventional memory (not the display
// window, whose reads load the latches, nor what lies past it) and apart from the
// CaptureBuffer, by linear address.
bool ApartFromCaptureBuffer(FarPtr p, uint32_t n) {
  constexpr uint32_t kConventionalEnd = 0xA0000;
  if (uint32_t{p.off} + n > 0x10000u) return false;
  const uint32_t begin = uint32_t{p.seg} * 16 + p.off;
  if (begin + n > kConventionalEnd) return false;
  const uint32_t buffer = uint32_t{DisplayVars().CaptureBufferSeg} * 16;
  return begin + n <= buffer || begin >= buffer + kCaptureBufferBytes;
}

}  // namespace

bool gTurnByBytes = true;

bool CanOrient(uint16_t lastColumn, uint16_t lastRow, uint8_t orientation, uint16_t rows,
               uint16_t rowBytes) {
  if (orientation == kAsStored || orientation > kLastOrientation) return false;
  if (DisplayVars().CaptureBufferSeg == 0) return false;
  if (lastColumn >= kFirstUnturnableLast || lastRow >= kFirstUnturnableLast) return false;
  if ((uint32_t{lastColumn} + 9) * (uint32_t{lastRow} + 9) > kMaxTurnArea) return false;
  const TurnedSize turned = TurnedSizeOf(lastColumn, lastRow, orientation);
  return rows == turned.rows && rowBytes == turned.rowBytes;
}

FarPtr OrientBitmap(FarPtr stored, uint16_t lastColumn, uint16_t lastRow, uint8_t orientation) {
  const uint16_t height = static_cast<uint16_t>(lastRow + 1);
  const uint16_t storedRowBytes = RowBytesFor(lastColumn);
  FarPtr source = stored;

  if (orientation & kMirrorBit) {
    // Whole rows, spare bits included, last row first.
    const FarPtr mirror = CaptureBufferUpperPtr();
    for (uint16_t k = 0; k < height; ++k) {
      const FarPtr from = stored.Plus(static_cast<uint16_t>((height - 1 - k) * storedRowBytes));
      const FarPtr to = mirror.Plus(static_cast<uint16_t>(k * storedRowBytes));
      for (uint16_t i = 0; i < storedRowBytes; ++i) to.Plus(i).SetByte(from.Byte(i));
    }
    source = mirror;
    orientation = static_cast<uint8_t>((orientation ^ kHalfTurn) & 3);
    if (orientation == kAsStored) return mirror;
  }

  // By bytes when the stored bitmap lies in conventional memory apart from the CaptureBuffer (the
  // mirror is the buffer's upper half, apart from the turned bitmap); a bitmap the host put in
  // the buffer itself or in the display window is turned bit by bit, which reads and writes it
  // in the order it always did. The 16-bit image has no room for the turn by bytes.
  const FarPtr turned = CaptureBufferPtr();
  bool byBytes = false;
  if constexpr (platform::kRoomForFastPaths) {
    const bool mirrored = source.seg == turned.seg && source.off == kCaptureBufferUpperOffset;
    byBytes = gTurnByBytes &&
              (mirrored || ApartFromCaptureBuffer(source, uint32_t{storedRowBytes} * height));
  }

  // Zero the turned bitmap's area, spare bits included, so only set source pixels show.
  const uint16_t area = static_cast<uint16_t>((lastColumn + 9) * (lastRow + 9));
  const uint16_t words = static_cast<uint16_t>(((((area >> 3) + 1) >> 1)) + 1);
  if (byBytes) {
    // The same words, two at a time.
    platform::PokePairs(turned.seg, turned.off, static_cast<uint16_t>(words / 2), 0, 0);
    if (words & 1) turned.SetWordAt(static_cast<uint16_t>(2 * (words - 1)), 0);
    TurnByBytes(source, turned, lastColumn, lastRow, orientation);
    return turned;
  }
  for (uint16_t w = 0; w < words; ++w) turned.SetWordAt(static_cast<uint16_t>(2 * w), 0);
  TurnByBits(source, turned, lastColumn, lastRow, orientation);
  return turned;
}

}  // namespace wd
