// The driver's two DOS blocks, the ScaleTable and the CaptureBuffer, placed at the high end of
// free memory.
#pragma once

#include <cstdint>

#include "display/screen.h"
#include "driver/far_ptr.h"

namespace wd {

inline constexpr uint16_t kCaptureBufferParagraphs = 0x400;
inline constexpr uint16_t kCaptureBufferBytes = 0x4000;
inline constexpr uint16_t kCaptureBufferUpperOffset = 0x2000;
inline constexpr uint16_t kCaptureRowBytes = kRowBytes;  // a captured row is a screen row
inline constexpr uint16_t kCaptureMaxRows = 128;
// The status bytes OpenGraphics writes besides DOS's own errors: no room for the scale table,
// and a BIOS that cannot set the 1024 x 768 mode.
inline constexpr uint8_t kStatusScaleTableFailed = 8;
inline constexpr uint8_t kStatusNoGraphicsMode = 10;

// Allocates the CaptureBuffer unless one is held, stores its segment in *capSeg and sets
// *status. Returns the status written.
uint8_t AllocCaptureBuffer(FarPtr capSeg, FarPtr status);
// Frees the CaptureBuffer if one is held.
void FreeCaptureBuffer();

// Far pointers to the buffer's two halves; segment 0 when there is no buffer.
inline FarPtr CaptureBufferPtr();
inline FarPtr CaptureBufferUpperPtr();

}  // namespace wd

#include "driver/variables.h"

namespace wd {
inline FarPtr CaptureBufferPtr() { return FarPtr{0, DisplayVars().CaptureBufferSeg}; }
inline FarPtr CaptureBufferUpperPtr() {
  return FarPtr{kCaptureBufferUpperOffset, DisplayVars().CaptureBufferSeg};
}
}  // namespace wd
