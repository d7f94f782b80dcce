// The viewer's own small font for its status lines: 5 x 8 pixel glyphs (seven rows and a row
// for descenders) of the printable ASCII codes in 6 x 10 pixel cells, drawn at a whole-number
// scale. It keeps the viewer free of a font library and of the driver's own fonts, which are
// what the viewer watches.
#pragma once

#include <cstdint>
#include <string_view>

#include "tools/view_image.h"

namespace wd::tools {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 8;
inline constexpr int kCellWidth = 6;
inline constexpr int kCellHeight = 10;

// The eight rows of a character's glyph (bit 4 leftmost); `?` for codes outside 20h-7Eh.
const uint8_t* StatusGlyph(char c);

int TextWidth(std::string_view text, int scale);
// Draws `text` with its top-left cell corner at (x, y); returns the x after the last cell.
int DrawStatusText(Image& image, int x, int y, std::string_view text, uint32_t color, int scale);

}  // namespace wd::tools
