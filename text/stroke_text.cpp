// Text in the stroke font: each glyph's pen-down moves are drawn as relative lines through the
// LineRel entry, so the strokes are clipped, scaled and coloured like any other line; pen-up
// moves only move the current position. Small plain text falls back to the bitmap font.
#include "driver/entries.h"
#include "driver/far_call.h"
#include "driver/variables.h"
#include "driver/word_math.h"
#include "text/cstring_buffer.h"
#include "text/stroke_font.h"

namespace wd {
namespace {

constexpr uint8_t kSelectorMark = 0xFF;
constexpr uint8_t kLastSymbolCode = 0x20;
constexpr int16_t kCellWidth = 8;
constexpr int16_t kRowPitch = 10;      // vertical text: one character every 10 units
constexpr int16_t kOverbarHeight = 8;  // the bar runs 8 units above the baseline

void MoveBy(int16_t dx, int16_t dy) {
  DrawVars().CurX = Wrap16(DrawVars().CurX + dx);
  DrawVars().CurY = Wrap16(DrawVars().CurY + dy);
}

// Length byte 0 followed by FFh selects the alternate symbol set for the next character.
bool IsSelector(FarPtr string) { return string.Byte(0) == 0 && string.Byte(1) == kSelectorMark; }

// At size 1 and scale 1 the bitmap font draws the text, except a lone symbol character.
bool UsesBitmapFont(FarPtr string, int16_t size) {
  if (size != 1 || DrawVars().Scale != 1) return false;
  return !(string.Byte(0) == 1 && string.Byte(1) <= kLastSymbolCode);
}

void DrawStrokeGlyph(const uint16_t* word, int16_t m) {
  for (; *word != kStrokeEnd; ++word) {
    const int16_t dx = Wrap16(StrokeDx(*word) * m);
    const int16_t dy = Wrap16(StrokeDy(*word) * m);
    if (StrokePenDown(*word)) {
      FarCall<LineRel>(dx, dy);
    } else {
      MoveBy(dx, dy);
    }
  }
}

// Draws the counted string from the current position at |size| units per font unit, stacked
// downward when size is negative, and puts the position back at the start. All arithmetic is
// 16-bit with wrap-around, as the host's words are.
void DrawStrokeString(FarPtr string, int16_t size) {
  const int16_t x0 = DrawVars().CurX;
  const int16_t y0 = DrawVars().CurY;
  const uint8_t n = string.Byte(0);
  if (n != 0 && size != 0) {
    const int16_t m = Wrap16(size < 0 ? -int32_t{size} : size);
    int16_t advanceX = 0, advanceY = 0;
    if (size < 0) {
      advanceX = Wrap16(-kCellWidth * m);
      advanceY = Wrap16(kRowPitch * m);
      MoveBy(Wrap16(-advanceX), Wrap16(-advanceY));
    }
    for (uint16_t i = 1; i <= n; ++i) {
      MoveBy(advanceX, advanceY);
      const uint8_t c = string.Byte(i);
      if (c & 0x80) {
        const int16_t x = DrawVars().CurX, y = DrawVars().CurY;
        DrawVars().CurY = Wrap16(y - kOverbarHeight * m);
        FarCall<LineRel>(Wrap16(kCellWidth * m), int16_t{0});
        DrawVars().CurX = x;
        DrawVars().CurY = y;
      }
      const uint8_t g = c & 0x7F;
      uint16_t start = kStrokeFont.StrokeIndex[g];
      if (TextVars().AlternateSymbolFlag != 0) {
        TextVars().AlternateSymbolFlag = 0;
        if (g < kAlternateStrokeCodes) start = kStrokeFont.AlternateStrokeIndex[g];
      }
      DrawStrokeGlyph(&kStrokeFont.StrokeData[start], m);
    }
  }
  DrawVars().CurX = x0;
  DrawVars().CurY = y0;
  TextVars().AlternateSymbolFlag = 0;
}

}  // namespace

void StrokeText(FarPtr string, int16_t x, int16_t y, int16_t size) {
  if (IsSelector(string)) {
    TextVars().AlternateSymbolFlag = 1;
    return;
  }
  if (UsesBitmapFont(string, size)) {
    FarCall<Text>(string, x, y);
    TextVars().AlternateSymbolFlag = 0;
    return;
  }
  DrawVars().CurX = x;
  DrawVars().CurY = y;
  DrawStrokeString(string, size);
}

void StrokeTextRel(FarPtr string, int16_t dx, int16_t dy, int16_t size) {
  if (UsesBitmapFont(string, size)) {
    FarCall<TextRel>(string, dx, dy);
    TextVars().AlternateSymbolFlag = 0;
    return;
  }
  MoveBy(dx, dy);
  DrawStrokeString(string, size);
}

void StrokeTextCStr(int16_t maxLen, FarPtr string, int16_t x, int16_t y, int16_t size) {
  DrawVars().CurX = x;
  DrawVars().CurY = y;
  const FarPtr buffer = ConvertToCStringBuffer(maxLen, string);
  FarCall<StrokeText>(buffer, DrawVars().CurX, DrawVars().CurY, size);
}

void StrokeTextCStrRel(int16_t maxLen, FarPtr string, int16_t dx, int16_t dy, int16_t size) {
  MoveBy(dx, dy);
  const FarPtr buffer = ConvertToCStringBuffer(maxLen, string);
  FarCall<StrokeText>(buffer, DrawVars().CurX, DrawVars().CurY, size);
}

}  // namespace wd
