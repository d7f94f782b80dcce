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

}  // namespace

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
  const uint16_t width = static_cast<uint16_t>(lastColumn + 1);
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

  // Zero the turned bitmap's area, spare bits included, so only set source pixels show.
  const FarPtr turned = CaptureBufferPtr();
  const uint16_t area = static_cast<uint16_t>((lastColumn + 9) * (lastRow + 9));
  const uint16_t words = static_cast<uint16_t>(((((area >> 3) + 1) >> 1)) + 1);
  for (uint16_t w = 0; w < words; ++w) turned.SetWordAt(static_cast<uint16_t>(2 * w), 0);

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
  return turned;
}

}  // namespace wd
