// The built-in 8 x 8 bitmap font: 96 glyphs for the codes 20h to 7Fh in code order, 8 bytes
// each, bottom row first; bit 7 is the leftmost pixel.
#pragma once

#include <cstdint>

namespace wd {

inline constexpr uint8_t kFirstBitmapGlyph = 0x20;
inline constexpr uint16_t kBitmapGlyphCount = 96;
inline constexpr uint16_t kBitmapGlyphBytes = 8;

extern const uint8_t kBitmapFont[kBitmapGlyphCount * kBitmapGlyphBytes];

}  // namespace wd
