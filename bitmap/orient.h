// Turning a stored bitmap to one of the orientations 1 to 7 in the CaptureBuffer.
#pragma once

#include <cstdint>

#include "driver/far_ptr.h"

namespace wd {

inline constexpr uint8_t kLastOrientation = 7;

// The turned bitmap's rows and bytes a row: orientations 1, 3, 5 and 7 exchange width and
// height. A call's rows and rowBytes must say these for the bitmap to be turned.
struct TurnedSize {
  uint16_t rows = 0;
  uint16_t rowBytes = 0;
};
constexpr TurnedSize TurnedSizeOf(uint16_t lastColumn, uint16_t lastRow, uint8_t orientation) {
  const bool across = (orientation & 1) != 0;
  return {static_cast<uint16_t>((across ? lastColumn : lastRow) + 1),
          static_cast<uint16_t>(((across ? lastRow : lastColumn) >> 3) + 1)};
}

// Whether OrientBitmap can turn a stored bitmap of lastColumn + 1 by lastRow + 1 pixels to
// `orientation` (1..7), and the call's rows and rowBytes describe the turned bitmap exactly.
// The turned bitmap must fit the CaptureBuffer's first 8 KB and the mirror its second 8 KB,
// rows of 128 bytes or more are not turned, and a buffer must be held. The check keeps every
// read of the scratch area within the turned bitmap.
bool CanOrient(uint16_t lastColumn, uint16_t lastRow, uint8_t orientation, uint16_t rows,
               uint16_t rowBytes);

// Whether OrientBitmap turns a bitmap by whole bytes (the default where the build has room for
// it) or, as the plain loop, bit by bit; both leave the same bytes.
extern bool gTurnByBytes;

// Builds the turned bitmap in the CaptureBuffer and returns a pointer to it: the buffer's start,
// or CaptureBufferUpper for the top-to-bottom mirror alone (orientation 6). Requires CanOrient.
FarPtr OrientBitmap(FarPtr stored, uint16_t lastColumn, uint16_t lastRow, uint8_t orientation);

}  // namespace wd
