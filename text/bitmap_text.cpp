// Text in the 8 x 8 bitmap font: the glyph writer, the counted-string loop with its whole-
// character clipping, the four text entries and the banner.
#include "text/bitmap_text.h"

#include "display/addressing.h"
#include "driver/entries.h"
#include "driver/far_call.h"
#include "driver/image.h"
#include "driver/variables.h"
#include "text/bitmap_font.h"
#include "text/cstring_buffer.h"

namespace wd {
namespace {

constexpr int kBannerRow = 28;

// Writes the 8 pixels of b at bit position s of the byte at offset, spilling into the next byte
// of the row when the cell is not byte-aligned.
void WriteCellRow(platform::LatchedWriteBatch& writes, uint16_t offset, unsigned s, uint8_t b) {
  if (s == 0) {
    writes.Write(offset, b);
    return;
  }
  writes.Write(offset, static_cast<uint8_t>(b >> s));
  writes.Write(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(b << (8 - s)));
}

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
  // From the bottom row up; a step from row 512 to row 511 takes the lower half.
  WindowPos at = AddressPixel(sx, sy);
  const unsigned s = static_cast<unsigned>(sx) & 7;
  const uint8_t g = c & 0x7F;
  if (g < kFirstBitmapGlyph) return;
  const uint8_t* glyph = &kBitmapFont[(g - kFirstBitmapGlyph) * kBitmapGlyphBytes];
  // The cell's latched writes as one batch: no far memory is read between them.
  platform::LatchedWriteBatch writes;
  for (int row = 0; row < kCellSize; ++row) {
    if (row > 0) at.Up(writes);
    WriteCellRow(writes, at.Offset(), s, glyph[row]);
  }
  if ((c & 0x80) == 0) return;
  // Above the top of the screen there is no row to put the bar on.
  if (sy - kOverbarRise < 0) return;
  at.Up(writes);
  at.Up(writes);
  WriteCellRow(writes, at.Offset(), s, 0xFF);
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
  for (int32_t i = 0; i < n; ++i) {
    const int32_t hx = left + kCellSize * i;
    if (hx < DrawVars().ClipLeft) continue;
    if (hx + kCellSize > DrawVars().ClipRight) return;
    const int32_t cellX = sx + kCellSize * i;
    if (cellX < 0) continue;
    if (cellX + (kCellSize - 1) > kMaxX) return;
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
