// Text in the 8 x 8 bitmap font: the glyph writer, the counted-string loop with its whole-
// character clipping, the four text entries and the banner.
#include "text/bitmap_text.h"

#include "display/addressing.h"
#include "driver/entries.h"
#include "driver/far_call.h"
#include "driver/image.h"
#include "driver/variables.h"
#include "driver/word_math.h"
#include "text/bitmap_font.h"
#include "text/cstring_buffer.h"

namespace wd {
namespace {

constexpr int kBannerRow = 28;

// The rows of a cell from row y up, bits[0] on row y, at bit position s: each row one latched
// write of bits[r] >> s and, when s is not 0, one of the bits that spill into the next byte. A
// step up from row 512 to row 511 takes the lower half between the two rows; every other row is
// reached in the half the window shows.
void WriteCellRows(uint16_t offset, int y, const uint8_t* bits, int rows, uint8_t s) {
  constexpr uint16_t kRowUp = static_cast<uint16_t>(-kRowBytes);
  const int aboveUpper = kFirstUpperRow - (y - rows + 1);
  if (y >= kFirstUpperRow && aboveUpper > 0) {
    const int upper = rows - aboveUpper;
    platform::WindowLatchedBitRows(offset, static_cast<uint16_t>(upper), kRowUp, bits, s);
    SelectLowerHalf();
    offset = static_cast<uint16_t>(offset - upper * kRowBytes);
    bits += upper;
    rows = aboveUpper;
  }
  platform::WindowLatchedBitRows(offset, static_cast<uint16_t>(rows), kRowUp, bits, s);
}

// The first i >= 0 for which start + 8i reaches `from`.
int32_t FirstCellFrom(int32_t start, int32_t from) {
  return from <= start ? 0 : (from - start + kCellSize - 1) / kCellSize;
}

// How many i >= 0 have start + 8i at most `to`.
int32_t CellsUpTo(int32_t start, int32_t to) {
  return to < start ? 0 : (to - start) / kCellSize + 1;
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
  const uint16_t at = AddressPixel(sx, sy).Offset();
  const uint8_t s = static_cast<uint8_t>(sx & 7);
  const uint8_t g = c & 0x7F;
  if (g < kFirstBitmapGlyph) return;
  WriteCellRows(at, sy, &kBitmapFont[(g - kFirstBitmapGlyph) * kBitmapGlyphBytes], kCellSize, s);
  if ((c & 0x80) == 0) return;
  // Above the top of the screen there is no row to put the bar on.
  if (sy - kOverbarRise < 0) return;
  // The two rows up from the cell's top, sy - 8 and sy - 9, cross to the lower half where one
  // of them is row 511 and the window shows the upper half.
  static constexpr uint8_t kBar = 0xFF;
  if (sy - kOverbarRise < kFirstUpperRow) SelectLowerHalf();
  platform::WindowLatchedBitRows(static_cast<uint16_t>(at - kOverbarRise * kRowBytes), 1, 0, &kBar,
                                 s);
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
  // the characters drawn are one run, i0 up to i1.
  const int32_t i0 = Max32(FirstCellFrom(left, DrawVars().ClipLeft), FirstCellFrom(sx, 0));
  const int32_t i1 = Min32(n, Min32(CellsUpTo(left, DrawVars().ClipRight - kCellSize),
                                    CellsUpTo(sx, kMaxX - (kCellSize - 1))));
  for (int32_t i = i0; i < i1; ++i) {
    DrawGlyph(string.Byte(static_cast<uint16_t>(1 + i)), static_cast<int>(sx + kCellSize * i),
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
