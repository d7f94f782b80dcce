// The viewer's window picture: display memory in the palette at each zoom, the off-screen rows
// after their gap, scrolling, the status area, and the status font.
#include "tools/view_frame.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tools/png_writer.h"
#include "tools/view_font.h"

namespace wd::test {
namespace {

using tools::ComposeFrame;
using tools::Image;
using tools::kEgaPalette;
using tools::PackRgb;
using tools::ViewLayout;

// A pattern that tells every pixel apart from its neighbours: colour (x + 3y + row/16) mod 16.
uint8_t PatternColor(int x, int y) { return static_cast<uint8_t>((x + 3 * y + y / 16) & 15); }

machine::Adapter PatternAdapter() {
  machine::Adapter a;
  const int rows = static_cast<int>(a.PlaneBytes() / 128);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < 1024; ++x) a.SetPixel(x, y, PatternColor(x, y));
  return a;
}

uint32_t Color(uint8_t index) { return PackRgb(kEgaPalette[index]); }

int StatusTop(int width, int height) {
  return height - tools::StatusHeight(tools::StatusScale(width));
}

TEST(ViewFrame, OneToOneShowsEveryScreenPixelInThePalette) {
  const machine::Adapter a = PatternAdapter();
  ViewLayout layout;  // 1:1, no off-screen rows
  const int height = 768 + tools::StatusHeight(tools::StatusScale(1024));
  EXPECT_EQ(tools::PictureWidth(layout), 1024);
  EXPECT_EQ(tools::PictureHeight(a, layout), 768);
  const Image f = ComposeFrame(a, {}, false, layout, 1024, height);
  ASSERT_EQ(StatusTop(1024, height), 768);
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) ASSERT_EQ(f.At(x, y), Color(a.Pixel(x, y))) << x << "," << y;
  // Below the screen: the status area's background (no status text given).
  for (int y = 768; y < height; ++y) ASSERT_EQ(f.At(500, y), tools::kStatusBackground);
}

TEST(ViewFrame, WholeZoomsRepeatEachPixel) {
  const machine::Adapter a = PatternAdapter();
  for (int level : {2, 3, 4}) {
    ViewLayout layout;
    layout.zoomLevel = level;
    const int z = tools::kZoomLevels[level].num;
    EXPECT_EQ(tools::PictureWidth(layout), 1024 * z);
    // A window on the middle of the screen.
    layout.scrollX = 300 * z + 1;
    layout.scrollY = 500 * z + 2;
    const Image f = ComposeFrame(a, {}, false, layout, 400, 300);
    for (int y = 0; y < StatusTop(400, 300); ++y)
      for (int x = 0; x < 400; ++x)
        ASSERT_EQ(f.At(x, y),
                  Color(PatternColor((x + layout.scrollX) / z, (y + layout.scrollY) / z)))
            << "zoom " << z << " at " << x << "," << y;
  }
}

TEST(ViewFrame, HalfSizeAveragesEachTwoByTwoBlock) {
  const machine::Adapter a = PatternAdapter();
  ViewLayout layout;
  layout.zoomLevel = 0;
  EXPECT_EQ(tools::PictureWidth(layout), 512);
  EXPECT_EQ(tools::PictureHeight(a, layout), 384);
  const Image f = ComposeFrame(a, {}, false, layout, 512, 384 + tools::StatusHeight(1));
  for (int y = 0; y < 384; y += 7)
    for (int x = 0; x < 512; ++x) {
      int r = 0, g = 0, b = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const tools::Rgb c = kEgaPalette[PatternColor(2 * x + dx, 2 * y + dy)];
          r += c.r;
          g += c.g;
          b += c.b;
        }
      const uint32_t mean =
          PackRgb({static_cast<uint8_t>((r + 2) / 4), static_cast<uint8_t>((g + 2) / 4),
                   static_cast<uint8_t>((b + 2) / 4)});
      ASSERT_EQ(f.At(x, y), mean) << x << "," << y;
    }
}

TEST(ViewFrame, OffscreenRowsFollowAMarkedGap) {
  const machine::Adapter a = PatternAdapter();
  ViewLayout layout;
  layout.offscreen = true;
  // 128 KB a plane: 256 off-screen rows after the gap.
  EXPECT_EQ(tools::PictureHeight(a, layout), 768 + tools::kOffscreenGap + 256);
  layout.scrollY = 760;
  const int height = 300 + tools::StatusHeight(tools::StatusScale(1024));
  const Image f = ComposeFrame(a, {}, false, layout, 1024, height);
  for (int x = 0; x < 1024; x += 5) {
    ASSERT_EQ(f.At(x, 7), Color(PatternColor(x, 767)));  // window row 7 is screen row 767
    for (int g = 0; g < tools::kOffscreenGap; ++g) ASSERT_EQ(f.At(x, 8 + g), tools::kGapColor);
    const int first = 8 + tools::kOffscreenGap;
    ASSERT_EQ(f.At(x, first), Color(PatternColor(x, 768)));
    ASSERT_EQ(f.At(x, first + 255), Color(PatternColor(x, 1023)));
  }
  // Past the last row of memory the window stays black.
  EXPECT_EQ(f.At(0, 8 + tools::kOffscreenGap + 256), 0u);
}

TEST(ViewFrame, ScrollIsKeptInsideThePicture) {
  const machine::Adapter a = PatternAdapter();
  ViewLayout layout;
  layout.zoomLevel = 2;  // 2048 x 1536
  layout.scrollX = 5000;
  layout.scrollY = -20;
  tools::ClampScroll(a, layout, 1000, 800);
  EXPECT_EQ(layout.scrollX, 2048 - 1000);
  EXPECT_EQ(layout.scrollY, 0);
  layout.scrollY = 99999;
  tools::ClampScroll(a, layout, 1000, 800);
  EXPECT_EQ(layout.scrollY, 1536 - (800 - tools::StatusHeight(tools::StatusScale(1000))));
  // A picture smaller than the window does not scroll.
  layout.zoomLevel = 0;
  layout.scrollX = layout.scrollY = 10;
  tools::ClampScroll(a, layout, 1000, 800);
  EXPECT_EQ(layout.scrollX, 0);
  EXPECT_EQ(layout.scrollY, 0);
}

// The status text as the font draws it, cell by cell, against the glyph table.
TEST(ViewFrame, StatusLinesAreDrawnInTheStatusFont) {
  const machine::Adapter a;
  ViewLayout layout;
  const int width = 1024, scale = tools::StatusScale(width);
  const int height = 768 + tools::StatusHeight(scale);
  const Image f = ComposeFrame(a, {"Ab", "x", "err"}, true, layout, width, height);
  // Text starts 4 pixels in from the status area's corner, one scaled pixel down in its cell.
  auto inkAt = [&](int line, int cell, int col, int row) {
    return f.At(4 + (cell * tools::kCellWidth + col) * scale,
                768 + 4 + scale + (line * tools::kCellHeight + row) * scale);
  };
  const struct {
    int line;
    std::string text;
    uint32_t color;
  } lines[] = {
      {0, "Ab", tools::kStatusText}, {1, "x", tools::kStatusText}, {2, "err", tools::kStatusAlert}};
  for (const auto& l : lines)
    for (size_t cell = 0; cell < l.text.size(); ++cell) {
      const uint8_t* g = tools::StatusGlyph(l.text[cell]);
      for (int row = 0; row < tools::kGlyphHeight; ++row)
        for (int col = 0; col < tools::kGlyphWidth; ++col)
          ASSERT_EQ(inkAt(l.line, static_cast<int>(cell), col, row),
                    (g[row] & (0x10 >> col)) ? l.color : tools::kStatusBackground)
              << l.text << " cell " << cell << " row " << row << " col " << col;
    }
}

TEST(ViewFrame, StatusTextLongerThanTheWindowIsCutAtItsEdge) {
  const machine::Adapter a;
  ViewLayout layout;
  const std::string longLine(400, 'W');
  // Narrow and short windows, the status area partly or wholly outside them.
  for (const auto& [w, h] : {std::pair{1024, 836}, std::pair{100, 60}, std::pair{7, 3}}) {
    const Image f = ComposeFrame(a, {longLine, longLine, longLine}, true, layout, w, h);
    ASSERT_EQ(f.width, w);
    ASSERT_EQ(f.height, h);
    ASSERT_EQ(f.pixels.size(), static_cast<size_t>(w) * h);
  }
  // Drawn straight into an image, text past the right and bottom edges is dropped.
  Image small(20, 5, 0);
  tools::DrawStatusText(small, 15, 2, "WWWW", 0xFFFFFF, 3);
  tools::DrawStatusText(small, 40, 40, "W", 0xFFFFFF, 1);
  tools::DrawStatusText(small, -50, -50, "W", 0xFFFFFF, 1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 20; ++x) {
      // W's first row has ink at columns 0 and 4 of the glyph: x 15-17 at scale 3.
      const bool ink = y >= 2 && x >= 15 && x <= 17;
      ASSERT_EQ(small.At(x, y), ink ? 0xFFFFFFu : 0u) << x << "," << y;
    }
}

TEST(StatusFont, EveryPrintableCharacterHasItsOwnGlyph) {
  std::set<std::vector<uint8_t>> seen;
  for (int c = 0x20; c <= 0x7E; ++c) {
    const uint8_t* g = tools::StatusGlyph(static_cast<char>(c));
    std::vector<uint8_t> rows(g, g + tools::kGlyphHeight);
    for (const uint8_t r : rows) EXPECT_EQ(r & ~0x1F, 0) << "glyph " << c << " is wider than 5";
    EXPECT_TRUE(seen.insert(rows).second) << "glyph of " << static_cast<char>(c) << " repeats";
    if (c != ' ') {
      EXPECT_NE(rows, std::vector<uint8_t>(tools::kGlyphHeight, 0)) << static_cast<char>(c);
    }
  }
  // Codes outside 20h-7Eh draw as '?'.
  EXPECT_EQ(tools::StatusGlyph('\x7F'), tools::StatusGlyph('?'));
  EXPECT_EQ(tools::StatusGlyph('\x05'), tools::StatusGlyph('?'));
}

}  // namespace
}  // namespace wd::test
