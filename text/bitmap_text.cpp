// Text in the 8 x 8 bitmap font: the glyph writer, the counted-string loop with its whole-
// character clipping, the four text entries and the banner.
#include "text/bitmap_text.h"

#include "display/addressing.h"
#include "display/span_writer.h"
#include "driver/entries.h"
#include "driver/far_call.h"
#include "driver/image.h"
#include "driver/variables.h"
#include "text/bitmap_font.h"
#include "text/cstring_buffer.h"

namespace wd {
namespace {

constexpr int kBannerRow = 28;

void DrawBannerText(const char* text, int& x) {
  for (; *text != 0; ++text, x += kCellSize) {
    const uint8_t c = static_cast<uint8_t>(*text) & 0x7F;
    if (c == 0) return;
    if (c >= kFirstBitmapGlyph) DrawGlyph(c, x, kBannerRow);
  }
}

// The C-string entries draw through Text from the converted buffer, at Scale 1 only.
void DrawCStringAtCurrentPosition(int16_t maxLen, FarPtr string) {
  if (DrawVars().Scale != 1) return;
  const FarPtr buffer = ConvertToCStringBuffer(maxLen, string);
  FarCall<Text>(buffer, DrawVars().CurX, DrawVars().CurY);
}

}  // namespace

void DrawGlyph(uint8_t c, int sx, int sy) {
  PresetDraw();
  const WindowPos at = AddressPixel(sx, sy);
  const uint8_t s = static_cast<uint8_t>(sx & 7);
  const uint8_t g = c & 0x7F;
  if (g < kFirstBitmapGlyph) return;
  LatchedBitRowsUp(at, sy, &kBitmapFont[(g - kFirstBitmapGlyph) * kBitmapGlyphBytes], kCellSize, s);
  if ((c & 0x80) == 0) return;
  // Above the top of the screen there is no row to put the bar on.
  if (sy - kOverbarRise < 0) return;
  // The two rows up from the cell's top, sy - 8 and sy - 9, cross to the lower half where one
  // of them is row 511 and the window shows the upper half.
  static constexpr uint8_t kBar = 0xFF;
  LatchedBitRowsUp(AddressPixel(sx, sy - kOverbarRise), sy - kOverbarRise, &kBar, 1, s);
}

void DrawString(FarPtr string, int16_t x, int16_t y) {
  if (DrawVars().Scale != 1) return;
  const int32_t n = string.Byte(0);
  if (n == 0) return;
  // Host coordinates are compared without 16-bit wrap, so a string near the end of the
  // coordinate range is not mistaken for one inside the window.
  const int32_t left = x;
  const int32_t bottom = y;
  if (left + kCellSize * n < DrawVars().ClipLeft || left > DrawVars().ClipRight ||
      bottom > DrawVars().ClipBottom || bottom - (kCellSize - 1) < DrawVars().ClipTop) {
    return;
  }
  const int32_t sx = left - DrawVars().ClipLeft + DrawVars().OriginX;
  const int32_t sy = bottom - DrawVars().ClipTop + DrawVars().OriginY;
  // A window the host placed partly off the screen draws no cell that leaves it.
  if (sy - (kCellSize - 1) < 0 || sy > kMaxY) return;
  // Character i is drawn when its host column hx = left + 8i lies in the window with hx + 8 at
  // most ClipRight, and its cell on the screen. Cells that start left of the window or of the
  // screen are skipped and the first that reaches past either right edge ends the string, so
  // the characters drawn are one run: the skipped ones first, then the drawn ones.
  const int32_t clipLeft = DrawVars().ClipLeft;
  const int32_t lastLeft = DrawVars().ClipRight - kCellSize;
  int32_t i = 0;
  int32_t hx = left;
  int32_t cellX = sx;
  for (; i < n && (hx < clipLeft || cellX < 0); ++i, hx += kCellSize, cellX += kCellSize) {
  }
  for (; i < n && hx <= lastLeft && cellX <= kMaxX - (kCellSize - 1);
       ++i, hx += kCellSize, cellX += kCellSize) {
    DrawGlyph(string.Byte(static_cast<uint16_t>(1 + i)), static_cast<int>(cellX),
              static_cast<int>(sy));
  }
}

void Text(FarPtr string, int16_t x, int16_t y) {
  DrawVars().CurX = x;
  DrawVars().CurY = y;
  DrawString(string, x, y);
}

void TextRel(FarPtr string, int16_t dx, int16_t dy) {
  DrawVars().CurX = static_cast<int16_t>(DrawVars().CurX + dx);
  DrawVars().CurY = static_cast<int16_t>(DrawVars().CurY + dy);
  DrawString(string, DrawVars().CurX, DrawVars().CurY);
}

void TextCStr(int16_t maxLen, FarPtr string, int16_t x, int16_t y) {
  DrawVars().CurX = x;
  DrawVars().CurY = y;
  DrawCStringAtCurrentPosition(maxLen, string);
}

void TextCStrRel(int16_t maxLen, FarPtr string, int16_t dx, int16_t dy) {
  DrawVars().CurX = static_cast<int16_t>(DrawVars().CurX + dx);
  DrawVars().CurY = static_cast<int16_t>(DrawVars().CurY + dy);
  DrawCStringAtCurrentPosition(maxLen, string);
}

// The description and version texts at the top left, whatever the window, origin and scale.
void ShowBanner() {
  int x = 0;
  DrawBannerText(kDescriptionText, x);
  DrawBannerText(kVersionText, x);
}

}  // namespace wd
