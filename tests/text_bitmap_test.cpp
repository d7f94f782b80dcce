// Bitmap-font text: cell placement and alignment, whole-character clipping, the overbar, the
// bank boundary, the codes without a glyph, the scale rule and the banner.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/draw_state.h"
#include "support/driver_fixture.h"
#include "text/bitmap_font.h"

namespace wd::test {
namespace {

namespace Port = machine::Port;

struct Cell {
  int code;
  int sx;  // left column
  int sy;  // bottom row
};

// The screen a plain per-pixel reference expects from cells drawn in one colour on a cleared
// screen under OR.
std::vector<uint8_t> Expected(const std::vector<Cell>& cells, uint8_t value = 15) {
  std::vector<uint8_t> s(1024 * 768, 0);
  auto set = [&](int x, int y) {
    if (x < 0 || x > 1023 || y < 0 || y > 767) return;
    s[y * 1024 + x] |= value;
  };
  for (const Cell& c : cells) {
    const int g = c.code & 0x7F;
    if (g < 0x20) continue;
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col)
        if (kBitmapFont[(g - 0x20) * 8 + row] & (0x80 >> col)) set(c.sx + col, c.sy - row);
    if ((c.code & 0x80) && c.sy - 9 >= 0)
      for (int col = 0; col < 8; ++col) set(c.sx + col, c.sy - 9);
  }
  return s;
}

// Cells of a string drawn from its first cell at (sx, sy).
std::vector<Cell> Cells(const std::string& text, int sx, int sy) {
  std::vector<Cell> cells;
  for (size_t i = 0; i < text.size(); ++i)
    cells.push_back({static_cast<uint8_t>(text[i]), sx + 8 * static_cast<int>(i), sy});
  return cells;
}

class BitmapTextTest : public DriverTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(OpenFullScreen(4).status, 0);  // a scale table for the factors 2 to 4
  }
  void DrawText(const std::string& text, int x, int y) {
    Call(Slot::Text, host().PlaceCounted(text), x, y);
  }
  void ExpectScreen(const std::vector<Cell>& cells, uint8_t value = 15) {
    EXPECT_EQ(ScreenDifference(Screen(), Expected(cells, value)), "");
  }
};

TEST(BitmapFontTest, GlyphBytesAsTabled) {
  struct Glyph {
    int code;
    uint8_t bytes[8];
  };
  const Glyph glyphs[] = {
      {0x20, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {0x21, {0x00, 0x10, 0x00, 0x10, 0x10, 0x10, 0x10, 0x10}},
      {0x2C, {0x60, 0x30, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {0x30, {0x00, 0x7C, 0xC2, 0xA2, 0x92, 0x8A, 0x86, 0x7C}},
      {0x41, {0x00, 0x82, 0x82, 0xFE, 0x82, 0x82, 0x44, 0x38}},
      {0x5F, {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {0x67, {0x7C, 0x02, 0x7E, 0x82, 0x82, 0x7C, 0x00, 0x00}},
      {0x70, {0x80, 0x80, 0xBC, 0xC2, 0xC2, 0xBC, 0x00, 0x00}},
      {0x7F, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0x40, {0x00, 0x7E, 0x80, 0x9C, 0x96, 0x9E, 0x82, 0x7C}},
      {0x5C, {0x00, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}},
      {0x6D, {0x00, 0x92, 0x92, 0x92, 0xD2, 0xAC, 0x00, 0x00}},
      {0x7E, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x72}},
  };
  for (const Glyph& g : glyphs)
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(kBitmapFont[(g.code - 0x20) * 8 + i], g.bytes[i])
          << std::hex << g.code << " byte " << i;
}

TEST(BitmapFontTest, OnlyDescendersUseTheBottomRowAndColumnSevenStaysEmpty) {
  const std::string descenders = ",;_gjpqy";
  for (int c = 0x20; c < 0x80; ++c) {
    const uint8_t* g = &kBitmapFont[(c - 0x20) * 8];
    EXPECT_EQ(g[0] != 0, descenders.find(static_cast<char>(c)) != std::string::npos) << c;
    if (c == 0x5F || c == 0x7F) continue;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g[i] & 1, 0) << c << " row " << i;
  }
}

TEST_F(BitmapTextTest, CellsSitOnTheirBottomRowEightColumnsApart) {
  DrawText("A0g", 40, 100);
  ExpectScreen(Cells("A0g", 40, 100));
  EXPECT_EQ(Pixel(42, 93), 15);  // top row of A: ..###...
  EXPECT_EQ(Pixel(41, 93), 0);
  EXPECT_EQ(Pixel(40, 100), 0);   // A leaves the descender row empty
  EXPECT_EQ(Pixel(57, 100), 15);  // g's tail
  EXPECT_EQ(DrawVars().CurX, 40);
  EXPECT_EQ(DrawVars().CurY, 100);
}

TEST_F(BitmapTextTest, UnalignedCellsSplitOverTwoBytes) {
  for (int sx : {17, 19, 23}) {
    ClearScreen();
    DrawText("B@W", sx, 300);
    ExpectScreen(Cells("B@W", sx, 300));
  }
}

TEST_F(BitmapTextTest, OverbarLiesOneBlankRowAboveTheCell) {
  for (int sx : {16, 19}) {
    ClearScreen();
    DrawText("\xA1\xC1x", sx, 50);
    ExpectScreen(Cells("\xA1\xC1x", sx, 50));
    for (int x = sx; x < sx + 16; ++x) {
      EXPECT_EQ(Pixel(x, 41), 15) << sx << " " << x;
      EXPECT_EQ(Pixel(x, 42), 0) << sx << " " << x;
    }
    EXPECT_EQ(Pixel(sx + 16, 41), 0);
  }
}

TEST_F(BitmapTextTest, OverbarAboveTheScreenIsNotDrawn) {
  // Bottom rows 7 and 8 put the bar on rows -2 and -1; the cell itself is drawn.
  for (int y : {7, 8, 9}) {
    ClearScreen();
    DrawText("\xC1\xA0", 100, y);
    ExpectScreen(Cells("\xC1\xA0", 100, y));
    EXPECT_EQ(Pixel(100, 0), y == 9 ? 15 : 0);
  }
  // Nothing reached the other end of display memory either.
  for (int x = 0; x < 1024; ++x) EXPECT_EQ(Pixel(x, 767), 0);
  for (int x = 0; x < 1024; ++x) EXPECT_EQ(Pixel(x, 511), 0);
}

TEST_F(BitmapTextTest, CodesWithoutGlyphKeepTheirCell) {
  DrawText(std::string("\x0D\x1F\x85\x9F") + "A" + std::string(1, '\0') + "B", 0, 20);
  ExpectScreen({{'A', 32, 20}, {'B', 48, 20}});
}

TEST_F(BitmapTextTest, CellAcrossTheBankBoundary) {
  adapter().EnableTrace(true);
  DrawText("\xC8M", 100, 514);
  ExpectScreen(Cells("\xC8M", 100, 514));
  // Each cell selects the upper half for row 514 and the lower one at row 511.
  int pr0bWrites = 0;
  for (const auto& w : adapter().Trace())
    if (w.port == Port::kGcIndex && w.width == 16 && (w.value & 0xFF) == 0x0A) ++pr0bWrites;
  EXPECT_EQ(pr0bWrites, 4);
}

// The bar's two steps up from the cell's top row cross from row 512 to row 511 at the first step
// (bottom row 519) or the second (520), where the lower half is selected once; from 521 the bar
// lies on row 512 and the upper half serves all. The string before leaves the lower half shown.
TEST_F(BitmapTextTest, OverbarAcrossTheBankBoundary) {
  struct Case {
    int y, pr0bWrites;
  };
  for (const Case c : {Case{519, 2}, Case{520, 2}, Case{521, 1}, Case{518, 2}}) {
    for (const int sx : {96, 99}) {
      ClearScreen();
      DrawText("A", 0, 100);
      adapter().EnableTrace(true);
      adapter().ClearTrace();
      DrawText("\xC1", sx, c.y);
      adapter().EnableTrace(false);
      std::vector<Cell> cells = Cells("A", 0, 100);
      cells.push_back({0xC1, sx, c.y});
      ExpectScreen(cells);
      int pr0bWrites = 0;
      for (const auto& w : adapter().Trace())
        if (w.port == Port::kGcIndex && w.width == 16 && (w.value & 0xFF) == 0x0A) ++pr0bWrites;
      EXPECT_EQ(pr0bWrites, c.pr0bWrites) << "row " << c.y << " column " << sx;
    }
  }
}

TEST_F(BitmapTextTest, WholeCharacterClippingAtEachEdge) {
  struct Case {
    const char* what;
    int left, top, right, bottom;
    int x, y;
    std::string drawn;  // characters of "ABCDE" expected, '.' for clipped
  };
  const Case cases[] = {
      {"all inside", 100, 100, 300, 300, 120, 150, "ABCDE"},
      {"first cell starts left of the window", 100, 100, 300, 300, 96, 150, ".BCDE"},
      {"all start left of the window", 100, 100, 300, 300, 59, 150, "....."},
      {"right edge cuts the fourth cell", 100, 100, 131, 300, 100, 150, "ABC.."},
      {"rightmost pixel on ClipRight is out", 100, 100, 139, 300, 100, 150, "ABCD."},
      {"one more column lets it in", 100, 100, 140, 300, 100, 150, "ABCDE"},
      {"start beyond the right edge", 100, 100, 300, 300, 301, 150, "....."},
      {"bottom row on ClipBottom", 100, 100, 300, 300, 120, 300, "ABCDE"},
      {"bottom row below ClipBottom", 100, 100, 300, 300, 120, 301, "....."},
      {"top row on ClipTop", 100, 100, 300, 300, 120, 107, "ABCDE"},
      {"top row above ClipTop", 100, 100, 300, 300, 120, 106, "....."},
  };
  for (const Case& c : cases) {
    ClearScreen();
    Call(Slot::SetClipWindow, c.left, c.top, c.right, c.bottom);
    Call(Slot::SetOrigin, 10, 20);
    DrawText("ABCDE", c.x, c.y);
    std::vector<Cell> cells;
    for (int i = 0; i < 5; ++i)
      if (c.drawn[i] != '.')
        cells.push_back({c.drawn[i], c.x + 8 * i - c.left + 10, c.y - c.top + 20});
    EXPECT_EQ(ScreenDifference(Screen(), Expected(cells)), "") << c.what;
  }
}

// Strings swept across the window's edges and the screen's, with the window's origin on the
// screen and beyond either side of it, against the rule character by character: skip a cell that
// starts left of the window or of the screen, stop at the first that reaches past the window's
// right edge (hx + 8 > ClipRight) or the screen's.
TEST_F(BitmapTextTest, SweptStringsDrawTheCellsTheRuleKeeps) {
  struct Window {
    int left, right, originX;
  };
  const std::string text = "ABCDEFGHIJ";
  for (const Window w : {Window{100, 180, 0}, Window{-50, 40, 0}, Window{0, 1023, -13},
                         Window{200, 1300, 900}, Window{300, 330, 5}}) {
    // Starts around the left edge, then around the right one.
    std::vector<int> starts;
    for (int x = w.left - 90; x <= w.left + 12; x += 6) starts.push_back(x);
    for (int x = w.right - 90; x <= w.right + 9; x += 6) starts.push_back(x);
    for (const int x : starts) {
      ClearScreen();
      Call(Slot::SetClipWindow, w.left, 0, w.right, 767);
      Call(Slot::SetOrigin, w.originX, 0);
      DrawText(text, x, 300);
      std::vector<Cell> cells;
      for (int i = 0; i < static_cast<int>(text.size()); ++i) {
        const int hx = x + 8 * i;
        if (hx < w.left) continue;
        if (hx + 8 > w.right) break;
        const int sx = hx - w.left + w.originX;
        if (sx < 0) continue;
        if (sx + 7 > 1023) break;
        cells.push_back({text[i], sx, 300});
      }
      ASSERT_EQ(ScreenDifference(Screen(), Expected(cells)), "")
          << "window " << w.left << ".." << w.right << " origin " << w.originX << " x " << x;
    }
  }
}

TEST_F(BitmapTextTest, ScreenEdgeCellsWithTheFullWindow) {
  DrawText("AB", 1008, 767);
  ExpectScreen({{'A', 1008, 767}});  // 1016 + 8 > 1023: B is not drawn
  ClearScreen();
  DrawText("Z", 0, 7);
  ExpectScreen({{'Z', 0, 7}});
}

TEST_F(BitmapTextTest, NothingAtScaleTwoOrForAnEmptyString) {
  Call(Slot::SetScale, 2);
  ASSERT_EQ(Call(Slot::GetScale).ax, 2);
  DrawText("AB", 100, 50);
  EXPECT_EQ(DrawVars().CurX, 100);
  EXPECT_EQ(DrawVars().CurY, 50);
  Call(Slot::SetScale, 1);
  Call(Slot::MoveTo, 5, 5);
  Call(Slot::TextRel, host().PlaceCounted(""), 95, 45);
  EXPECT_EQ(DrawVars().CurX, 100);
  EXPECT_EQ(DrawVars().CurY, 50);
  ExpectScreen({});
}

TEST_F(BitmapTextTest, TextRelDrawsAtTheMovedPositionAndKeepsIt) {
  Call(Slot::MoveTo, 200, 210);
  Call(Slot::TextRel, host().PlaceCounted("Hi"), -50, 30);
  ExpectScreen(Cells("Hi", 150, 240));
  EXPECT_EQ(DrawVars().CurX, 150);
  EXPECT_EQ(DrawVars().CurY, 240);
}

TEST_F(BitmapTextTest, XorTwiceRestoresAndColourPicksPlanes) {
  Call(Slot::SetXorMode);
  Call(Slot::SetColor, 7);
  DrawText("\xD7yz", 333, 555);
  ExpectScreen(Cells("\xD7yz", 333, 555), 8);  // colour 7 writes plane 3
  DrawText("\xD7yz", 333, 555);
  ExpectScreen({});
}

TEST_F(BitmapTextTest, WindowOffTheScreenDrawsNoCellThatLeavesIt) {
  const std::vector<uint32_t> before = adapter().Memory();
  Call(Slot::SetClipWindow, 0, 0, 200, 100);
  Call(Slot::SetOrigin, 1000, 0);
  DrawText("ABCDEF", 0, 50);  // cells at screen x 1000, 1008, 1016 fit; 1024 does not
  const std::vector<Cell> right = {{'A', 1000, 50}, {'B', 1008, 50}, {'C', 1016, 50}};
  ExpectScreen(right);
  Call(Slot::SetOrigin, -20, 700);
  DrawText(
      "\xC1"
      "BCDEF",
      0, 90);                // rows 783..790, below the screen
  DrawText("ABCDEF", 0, 7);  // rows 700..707 are fine, but x starts at -20
  std::vector<Cell> cells = right;
  for (int i = 3; i < 6; ++i) cells.push_back({"ABCDEF"[i], -20 + 8 * i, 707});
  ExpectScreen(cells);
  // Off-screen memory is untouched.
  const std::vector<uint32_t>& after = adapter().Memory();
  for (size_t a = 0x18000; a < after.size(); ++a) ASSERT_EQ(after[a], before[a]) << a;
}

TEST_F(BitmapTextTest, CoordinatesNearTheEndOfTheRangeDoNotWrap) {
  // The cell at 32760 would end past 32767; wrapped to -32768 it would pass the right edge test.
  Call(Slot::SetClipWindow, 32000, 0, 32767, 767);
  DrawText("AB", 32752, 100);
  ExpectScreen({{'A', 752, 100}});
  // y - 7 lies below -32768; wrapped it would pass the top edge test.
  ClearScreen();
  Call(Slot::SetClipWindow, 0, -32768, 1023, -32001);
  DrawText("AB", 100, -32768);
  ExpectScreen({});
}

struct CStrCase {
  int maxLen;
  std::string text;
  std::string drawn;
};

TEST_F(BitmapTextTest, CStringConversionLimits) {
  std::string longText(300, 'x');
  for (int i = 0; i < 300; ++i) longText[i] = static_cast<char>('!' + i % 90);
  const CStrCase cases[] = {
      {3, "ABCDEF", "ABCD"},
      {10, "AB", "AB"},
      {0, "A", "A"},
      {0, "", ""},
      {-1, "ABC", ""},
      {-32768, "ABC", ""},
      {32767, "AB", "AB"},
      {1000, longText, longText.substr(0, 255)},
      {254, longText, longText.substr(0, 255)},
      {253, longText, longText.substr(0, 254)},
  };
  const uint16_t bufferSeg = host().DataSeg();
  constexpr uint16_t kBufferEnd = kCStringBufferOffset + kCStringBufferBytes;
  for (const CStrCase& c : cases) {
    ClearScreen();
    const std::vector<uint8_t> after = host().ReadBytes({bufferSeg, kBufferEnd}, 64);
    Call(Slot::TextCStr, c.maxLen, host().PlaceCString(c.text), 0, 400);
    EXPECT_EQ(host().ReadByte({bufferSeg, kCStringBufferOffset}), c.drawn.size()) << c.maxLen;
    const std::vector<uint8_t> chars =
        host().ReadBytes({bufferSeg, kCStringBufferOffset + 1}, c.drawn.size());
    EXPECT_EQ(std::string(chars.begin(), chars.end()), c.drawn) << c.maxLen;
    EXPECT_EQ(host().ReadBytes({bufferSeg, kBufferEnd}, 64), after) << c.maxLen;
    // The window holds cells 0 to 126 of a longer string.
    std::vector<Cell> cells;
    for (size_t i = 0; i < c.drawn.size() && 8 * i + 8 <= 1023; ++i)
      cells.push_back({static_cast<uint8_t>(c.drawn[i]), 8 * static_cast<int>(i), 400});
    EXPECT_EQ(ScreenDifference(Screen(), Expected(cells)), "") << c.maxLen;
  }
}

TEST_F(BitmapTextTest, CStringRelMovesAndScaleTwoSkipsTheString) {
  Call(Slot::MoveTo, 10, 10);
  Call(Slot::TextCStrRel, 5, host().PlaceCString("ok"), 90, 90);
  ExpectScreen(Cells("ok", 100, 100));
  EXPECT_EQ(DrawVars().CurX, 100);
  EXPECT_EQ(DrawVars().CurY, 100);
  Call(Slot::SetScale, 2);
  ASSERT_EQ(Call(Slot::GetScale).ax, 2);
  const uint16_t bufferSeg = host().DataSeg();
  Call(Slot::TextCStr, 5, host().PlaceCString("nope"), 300, 300);
  EXPECT_EQ(host().ReadByte({bufferSeg, kCStringBufferOffset}), 2);  // the buffer still holds "ok"
  EXPECT_EQ(DrawVars().CurX, 300);
  EXPECT_EQ(DrawVars().CurY, 300);
}

TEST_F(BitmapTextTest, BannerIgnoresWindowOriginAndScale) {
  Call(Slot::SetClipWindow, 500, 500, 600, 600);
  Call(Slot::SetOrigin, 300, 300);
  Call(Slot::SetScale, 3);
  ASSERT_EQ(Call(Slot::GetScale).ax, 3);
  Call(Slot::SetColor, 2);
  Call(Slot::ShowBanner);
  const std::string banner = "Western Digital WD90C00 1024x768 16 color   V4.02   12-FEB-91";
  ASSERT_EQ(banner.size(), 61u);
  ExpectScreen(Cells(banner, 0, 28), 2);
}

}  // namespace
}  // namespace wd::test
