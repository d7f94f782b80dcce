// The pointer cursor: an arrow drawn in fixed black and white over a save-under kept in
// off-screen display memory, or a crosshair of two inverted strokes that a second inversion
// removes. ShowCursor and SetCursorStyle.
#include <cstdint>

#include "cursor/arrow_place.h"
#include "display/addressing.h"
#include "display/offscreen.h"
#include "display/registers.h"
#include "display/span_writer.h"
#include "driver/entries.h"
#include "driver/far_call.h"
#include "driver/pipeline.h"
#include "driver/variables.h"

namespace wd {
namespace {

// One byte per row, top row first, bit 7 the leftmost pixel. A 0 mask bit clears the pixel to
// colour 0, then a 1 image bit sets it to colour 15; a 1 mask bit leaves the pixel alone. The
// hot spot is the tip, the top-left pixel.
constexpr uint8_t kArrowMask[kArrowRows] = {0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01, 0x00, 0x00,
                                            0x03, 0x03, 0x61, 0xE1, 0xF0, 0xF0, 0xF0};
constexpr uint8_t kArrowImage[kArrowRows] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xF0,
                                             0xD8, 0x98, 0x0C, 0x0C, 0x06, 0x06, 0x00};

// Inverts the two arms of the crosshair centred on host point (x, y), each s units from the
// centre. The centre pixel is inverted twice and keeps its colour; a second call with the same
// arguments, window, origin and scale restores the screen.
void DrawCrosshair(int16_t x, int16_t y, int16_t s) {
  if (s == 0) return;
  FarCall<InvertBox>(x, static_cast<int16_t>(y - s), x, static_cast<int16_t>(y + s));
  FarCall<InvertBox>(static_cast<int16_t>(x - s), y, static_cast<int16_t>(x + s), y);
}

// Draws `rows` rows of the arrow with its tip at screen (sx, sy), after copying the bytes it
// covers to the save area. The caller keeps all eight columns and every row on the screen.
void DrawArrow(int rows, int sx, int sy) {
  ArrowSaveRecord& rec = CursorVars().Arrow;
  rec.rows = static_cast<uint8_t>(rows);

  // Shift mask and image to the pixel position; with a shift, pixels outside the arrow's own
  // 8-pixel cell get mask 1 and image 0 and so stay as they are.
  const int s = sx & 7;
  rec.width = s == 0 ? 1 : 2;
  uint8_t mask[kArrowRows][2] = {};
  for (int r = 0; r < rows; ++r) {
    const unsigned m = kArrowMask[r];
    if (s == 0) {
      mask[r][0] = static_cast<uint8_t>(m);
    } else {
      mask[r][0] = static_cast<uint8_t>((m >> s) | (0xFFu << (8 - s)));
      mask[r][1] = static_cast<uint8_t>((m << (8 - s)) | (0xFFu >> s));
    }
  }

  // The arrow's granule is mapped at window offset 0; all 15 rows lie below 8000h from there.
  PresetLatchCopy();
  const GranulePos top = BeginOffscreenCopy(sx, sy);
  rec.granule = top.Granule();
  rec.offset = top.Offset();

  // The rows' bytes go to the save area one after another, a row at a time.
  CopyOffscreenRows(top, kArrowSaveOffset, rec.width, static_cast<uint16_t>(rows),
                    CopyDirection::kToStore);

  // Mask pass under AND clears to colour 0; image pass under OR sets colour 15. All planes.
  PresetErase();
  // The arrow's granule starts at window offset 0 and all its rows lie below 8000h from there,
  // so they are plain steps of 128 bytes in the granule's window.
  LatchedByteRows(top.Offset(), rows, rec.width, mask);
  PresetDefault();
  // The image rows at the pixel position are the image bytes shifted right by s, spilling into
  // the next byte.
  LatchedBitRowsDown(top.Offset(), rows, kArrowImage, static_cast<uint8_t>(s));
  ResetBanks();
}

// Copies the save area back over the arrow drawn last.
void EraseArrow() {
  const ArrowSaveRecord& rec = CursorVars().Arrow;
  PresetLatchCopy();
  const GranulePos top = ResumeOffscreenCopy(rec.granule, rec.offset);
  CopyOffscreenRows(top, kArrowSaveOffset, rec.width, rec.rows, CopyDirection::kFromStore);
  PresetDefault();
  ResetBanks();
}

}  // namespace

void ShowCursor(uint16_t visible, int16_t x, int16_t y) {
  const bool show = (visible & 0xFF) != 0;

  if (DrawVars().CursorStyle != 0) {
    if (DrawVars().CursorShown != 0) {
      DrawCrosshair(DrawVars().CursorX, DrawVars().CursorY, DrawVars().CrosshairSize);
      DrawVars().CursorShown = 0;
    }
    if (show) {
      DrawVars().CursorX = x;
      DrawVars().CursorY = y;
      DrawCrosshair(x, y, DrawVars().CrosshairSize);
      DrawVars().CursorShown = 1;  // even when every pixel was clipped away
    }
    return;
  }

  // The arrow's save area is reachable only in the driver's own mode, with the chip's bank
  // registers unlocked: outside it no arrow is drawn, and one drawn before CloseGraphics went
  // with the mode and is not copied back.
  if (DrawVars().CursorShown != 0) {
    if (DrawVars().GraphicsOpen != 0) EraseArrow();
    DrawVars().CursorShown = 0;
  }
  if (!show || DrawVars().GraphicsOpen == 0) return;

  const ArrowPlace place = PlaceArrow(x, y);
  if (place.fit != ArrowFit::kFits) return;
  DrawArrow(place.rows, static_cast<int>(place.sx), static_cast<int>(place.sy));
  DrawVars().CursorShown = 1;
}

void SetCursorStyle(uint16_t style, int16_t size) {
  ShowCursor(0, 0, 0);
  DrawVars().CursorStyle = static_cast<uint8_t>(style);
  DrawVars().CrosshairSize = size;
}

}  // namespace wd
