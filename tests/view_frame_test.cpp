// What the viewer's window shows, apart from the window: display memory in the palette at 1:1
// and at half size (palette colours, never averages), the pixel under a window point at every
// zoom, scroll and across the off-screen gap, scrolling, and the view's own status line.
#include "tools/view/view_frame.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/output/png_writer.h"

namespace wd::test {
namespace {

using tools::Image;
using tools::kEgaPalette;
using tools::PackRgb;
using tools::ViewLayout;

// A pattern that tells every pixel apart from its neighbours: colour (x + 3y + row/16) mod 16.
uint8_t PatternColor(int x, int y) { return static_cast<uint8_t>((x + 3 * y + y / 16) & 15); }

machine::Adapter PatternAdapter(uint32_t planeBytes = machine::Adapter::kDefaultPlaneBytes) {
  machine::Adapter a(planeBytes);
  const int rows = static_cast<int>(a.PlaneBytes() / 128);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < 1024; ++x) a.SetPixel(x, y, PatternColor(x, y));
  return a;
}

uint32_t Color(uint8_t index) { return PackRgb(kEgaPalette[index]); }

TEST(ViewFrame, MemoryImageShowsEveryRowInThePalette) {
  for (const uint32_t kb : {96u, 128u, 256u}) {
    SCOPED_TRACE(kb);
    const machine::Adapter a = PatternAdapter(kb * 1024);
    const Image f = tools::MemoryImage(a, false);
    ASSERT_EQ(f.width, 1024);
    ASSERT_EQ(f.height, static_cast<int>(kb * 1024 / 128));
    EXPECT_EQ(tools::OffscreenRows(a), f.height - 768);
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < 1024; ++x)
        ASSERT_EQ(f.At(x, y), Color(PatternColor(x, y))) << x << "," << y;
  }
}

TEST(ViewFrame, HalfSizePicksTheBlocksMostCommonColourNeverAMean) {
  struct Case {
    uint8_t a, b, c, d, want;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},  // nothing drawn
      {0, 5, 0, 0, 5},  // a dot or a one-pixel line keeps its colour
      {0, 0, 0, 7, 7},  //
      {3, 5, 5, 0, 5},  // the colour most pixels have
      {5, 3, 3, 5, 5},  // a tie: the first in reading order
      {0, 3, 5, 3, 3},  //
      {1, 2, 3, 4, 1},  //
      {0, 9, 0, 9, 9},  // a vertical line over black
      {15, 0, 15, 15, 15},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tools::HalfSizeIndex(c.a, c.b, c.c, c.d), c.want)
        << int(c.a) << " " << int(c.b) << " " << int(c.c) << " " << int(c.d);

  // Over the whole pattern: each half-size pixel is one of its block's four palette colours.
  const machine::Adapter a = PatternAdapter();
  const Image half = tools::MemoryImage(a, true);
  ASSERT_EQ(half.width, 512);
  ASSERT_EQ(half.height, 512);
  for (int y = 0; y < half.height; ++y)
    for (int x = 0; x < half.width; ++x) {
      const uint8_t block[4] = {PatternColor(2 * x, 2 * y), PatternColor(2 * x + 1, 2 * y),
                                PatternColor(2 * x, 2 * y + 1), PatternColor(2 * x + 1, 2 * y + 1)};
      ASSERT_EQ(half.At(x, y), Color(tools::HalfSizeIndex(block[0], block[1], block[2], block[3])))
          << x << "," << y;
    }

  // A one-pixel line on black shows whole at half size, at odd and even rows alike.
  machine::Adapter lines;
  for (int x = 0; x < 1024; ++x) {
    lines.SetPixel(x, 101, 12);
    lines.SetPixel(x, 300, 2);
  }
  const Image l = tools::MemoryImage(lines, true);
  for (int x = 0; x < 512; ++x) {
    ASSERT_EQ(l.At(x, 50), Color(12)) << x;
    ASSERT_EQ(l.At(x, 150), Color(2)) << x;
    ASSERT_EQ(l.At(x, 151), 0u) << x;
  }
}

TEST(ViewFrame, PixelUnderAWindowPointAtEveryZoomAndScroll) {
  const machine::Adapter a = PatternAdapter();
  struct Case {
    int zoomLevel;
    bool offscreen;
    int scrollX, scrollY;
    int wx, wy;
    std::optional<std::pair<int, int>> at;  // display x, row
  };
  const Case cases[] = {
      {1, false, 0, 0, 0, 0, std::pair{0, 0}},
      {1, false, 0, 0, 1023, 767, std::pair{1023, 767}},
      {1, false, 0, 0, 1024, 0, std::nullopt},  // past the picture
      {1, false, 0, 0, 0, 768, std::nullopt},   // below the screen, off-screen rows hidden
      {2, false, 0, 0, 5, 7, std::pair{2, 3}},
      {2, false, 301, 41, 0, 0, std::pair{150, 20}},
      {4, false, 100, 100, 3, 3, std::pair{25, 25}},
      {3, false, 0, 0, 299, 2, std::pair{99, 0}},
      // The off-screen rows after the gap.
      {1, true, 0, 760, 0, 7, std::pair{0, 767}},
      {1, true, 0, 760, 0, 8, std::nullopt},
      {1, true, 0, 760, 0, 8 + tools::kOffscreenGap - 1, std::nullopt},
      {1, true, 0, 760, 9, 8 + tools::kOffscreenGap, std::pair{9, 768}},
      {2, true, 0, 0, 0, 1536 + tools::kOffscreenGap + 511, std::pair{0, 1023}},
      {2, true, 0, 0, 0, 1536 + tools::kOffscreenGap + 512, std::nullopt},
      {1, true, 0, 0, -1, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    ViewLayout layout;
    layout.zoomLevel = c.zoomLevel;
    layout.offscreen = c.offscreen;
    layout.scrollX = c.scrollX;
    layout.scrollY = c.scrollY;
    const auto p = tools::PixelAt(a, layout, 4096, 4096, c.wx, c.wy);
    SCOPED_TRACE(testing::Message()
                 << "zoom level " << c.zoomLevel << " at " << c.wx << "," << c.wy);
    ASSERT_EQ(p.has_value(), c.at.has_value());
    if (!p) continue;
    EXPECT_EQ(p->x, c.at->first);
    EXPECT_EQ(p->y, c.at->second);
    EXPECT_EQ(p->color, PatternColor(p->x, p->y));
  }
  // Outside the picture area (the status lines) there is no pixel.
  EXPECT_FALSE(tools::PixelAt(a, ViewLayout{}, 1024, 700, 10, 700));

  // At half size the pixel told is the one whose colour the window shows.
  machine::Adapter dot;
  dot.SetPixel(11, 21, 9);
  ViewLayout half;
  half.zoomLevel = 0;
  const auto p = tools::PixelAt(dot, half, 512, 512, 5, 10);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->x, 11);
  EXPECT_EQ(p->y, 21);
  EXPECT_EQ(p->color, 9);
}

TEST(ViewFrame, ScrollIsKeptInsideThePicture) {
  const machine::Adapter a = PatternAdapter();
  ViewLayout layout;
  layout.zoomLevel = 2;  // 2048 x 1536
  layout.scrollX = 5000;
  layout.scrollY = -20;
  tools::ClampScroll(a, layout, 1000, 700);
  EXPECT_EQ(layout.scrollX, 2048 - 1000);
  EXPECT_EQ(layout.scrollY, 0);
  layout.scrollY = 99999;
  tools::ClampScroll(a, layout, 1000, 700);
  EXPECT_EQ(layout.scrollY, 1536 - 700);
  layout.offscreen = true;
  layout.scrollY = 99999;
  tools::ClampScroll(a, layout, 1000, 700);
  EXPECT_EQ(layout.scrollY, 1536 + tools::kOffscreenGap + 512 + tools::kOffscreenEnd - 700);
  // A picture smaller than the window does not scroll.
  layout.zoomLevel = 0;
  layout.offscreen = false;
  layout.scrollX = layout.scrollY = 10;
  tools::ClampScroll(a, layout, 1000, 800);
  EXPECT_EQ(layout.scrollX, 0);
  EXPECT_EQ(layout.scrollY, 0);
}

TEST(ViewFrame, ViewStatusTellsZoomScrollAndThePixel) {
  ViewLayout layout;
  layout.zoomLevel = 3;
  layout.scrollX = 300;
  layout.scrollY = 61;
  EXPECT_EQ(tools::ViewStatusLine(layout, std::nullopt), "zoom 3, scroll x 100 y 20; h: keys");
  EXPECT_EQ(tools::ViewStatusLine(layout, tools::PixelUnderPointer{512, 300, 12}),
            "zoom 3, scroll x 100 y 20; x 512 y 300: colour 12, planes 3-0 1100");
  layout.zoomLevel = 0;
  layout.scrollX = layout.scrollY = 0;
  EXPECT_EQ(tools::ViewStatusLine(layout, tools::PixelUnderPointer{7, 800, 5}),
            "zoom 1/2, scroll x 0 y 0; x 7 y 800 (off-screen row 32): colour 5, planes 3-0 0101");
}

// Status lines wrap to the window's width in characters, at "; " or ", " first, then at a
// space, then anywhere, keeping every character.
TEST(ViewFrame, StatusLinesWrapWithoutLosingACharacter) {
  struct Case {
    std::vector<std::string> lines;
    size_t width;
    std::vector<std::string> want;
  } cases[] = {
      {{"short", ""}, 20, {"short", ""}},
      {{"zoom 1/2, scroll x 0 y 0; x 513 y 460: colour 0, planes 3-0 0000"},
       30,
       {"zoom 1/2, scroll x 0 y 0;", "x 513 y 460: colour 0,", "planes 3-0 0000"}},
      {{"line 12: Text \"R1 10k\" 100 120"}, 16, {"line 12: Text", "\"R1 10k\" 100 120"}},
      {{"abcdefghijklmnopqrstuvwxyz"}, 10, {"abcdefghij", "klmnopqrst", "uvwxyz"}},
      {{"exactly ten", "a, b"}, 11, {"exactly ten", "a, b"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> got = tools::WrapStatusLines(c.lines, c.width);
    EXPECT_EQ(got, c.want) << c.lines[0];
    for (const std::string& line : got) EXPECT_LE(line.size(), c.width) << line;
  }
}

}  // namespace
}  // namespace wd::test
