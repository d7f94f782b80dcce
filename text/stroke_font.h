// The built-in stroke font. Each glyph is a run of 16-bit stroke words ending with a word 0000h:
// bits 0-7 dx (signed), bits 8-14 dy (signed 7-bit, negative is up), bit 15 set for a pen-down
// line over the move. A glyph starts at the left end of its baseline; letters and digits leave
// the pen at (8, 0), the start of the next cell.
#pragma once

#include <array>
#include <cstdint>

namespace wd {

inline constexpr uint16_t kStrokeCodes = 128;          // StrokeIndex: codes 00h to 7Fh
inline constexpr uint16_t kAlternateStrokeCodes = 32;  // AlternateStrokeIndex: codes 00h to 1Fh
inline constexpr uint16_t kStrokeDataWords = 1072;     // checked where the font is built
inline constexpr uint16_t kStrokePenDown = 0x8000;
inline constexpr uint16_t kStrokeEnd = 0x0000;

struct StrokeFontTables {
  // Word positions of each code's glyph in StrokeData.
  std::array<uint16_t, kStrokeCodes> StrokeIndex;
  std::array<uint16_t, kAlternateStrokeCodes> AlternateStrokeIndex;
  std::array<uint16_t, kStrokeDataWords> StrokeData;
};

extern const StrokeFontTables kStrokeFont;

inline constexpr int StrokeDx(uint16_t word) { return static_cast<int8_t>(word & 0xFF); }
inline constexpr int StrokeDy(uint16_t word) {
  const int v = (word >> 8) & 0x7F;
  return v >= 0x40 ? v - 0x80 : v;
}
inline constexpr bool StrokePenDown(uint16_t word) { return (word & kStrokePenDown) != 0; }

}  // namespace wd
