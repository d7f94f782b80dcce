// DrawBitmapRel without turning: placement through the pipeline at every scale, clipping
// row-exactly at the top and bottom and in whole bytes at the left and right, colour and raster
// operation, the moved position, and bitmaps placed off the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "driver/display_state.h"
#include "driver/draw_state.h"
#include "support/bitmap_reference.h"
#include "support/driver_fixture.h"

namespace wd::test {
namespace {

class BitmapTest : public DriverTest {
 protected:
  void SetUp() override { ASSERT_EQ(OpenFullScreen(4).status, 0); }
  void Draw(const std::vector<uint8_t>& bytes, int rows, int rowBytes, int x, int y) {
    host().ResetScratch();
    const FarAddr bits = host().PlaceBytes(bytes);
    Call(Slot::MoveTo, x, y);
    Call(Slot::DrawBitmapRel, bits, rows, rowBytes, 0, 0, 0, 0, 0);
  }
  void Draw(const Picture& p, int x, int y) {
    Draw(Pack(p), PictureHeight(p), RowBytes(PictureWidth(p)), x, y);
  }
};

TEST_F(BitmapTest, AlignedAndShiftedRows) {
  const std::vector<uint8_t> bits = {0xFF, 0x00, 0x00, 0xFF};
  Draw(bits, 2, 2, 8, 40);
  PixelSet want;
  for (int x = 8; x < 16; ++x) want.insert({x, 40});
  for (int x = 16; x < 24; ++x) want.insert({x, 41});
  EXPECT_EQ(Lit(), want);

  ClearScreen();
  Draw(bits, 2, 2, 11, 40);
  want.clear();
  for (int x = 11; x < 19; ++x) want.insert({x, 40});
  for (int x = 19; x < 27; ++x) want.insert({x, 41});
  EXPECT_EQ(Lit(), want);
}

TEST_F(BitmapTest, ZeroBitsLeaveTheScreenAndOnesTakeTheColour) {
  std::mt19937 rng(3);
  for (uint32_t a = 0; a < 768 * 128; ++a) adapter().SetCell(a, rng());
  const std::vector<uint8_t> before = Screen();
  const Picture p = RandomPicture(21, 9, 4);
  Call(Slot::SetColor, 7);  // plane 3 alone
  Draw(p, 509, 507);        // across rows 511 and 512, shifted by 5
  std::vector<uint8_t> want = before;
  for (const auto& [x, y] : Placed(p, 509, 507)) want[y * 1024 + x] |= 8;
  EXPECT_EQ(Screen(), want);

  Call(Slot::SetXorMode);
  Call(Slot::SetColor, 6);
  Draw(p, 509, 507);
  Draw(p, 509, 507);
  EXPECT_EQ(Screen(), want);
}

TEST_F(BitmapTest, PositionMovesWhetherOrNotAnythingIsDrawn) {
  Call(Slot::SetClipWindow, 100, 100, 200, 200);
  Call(Slot::SetOrigin, 100, 100);
  host().ResetScratch();
  const FarAddr bits = host().PlaceBytes(std::vector<uint8_t>{0xFF, 0xFF});
  Call(Slot::MoveTo, 150, 150);
  Call(Slot::DrawBitmapRel, bits, 2, 1, 51, -10, 0, 0, 0);  // corner one right of ClipRight
  EXPECT_EQ(DrawVars().CurX, 201);
  EXPECT_EQ(DrawVars().CurY, 140);
  EXPECT_EQ(Lit(), PixelSet{});
  Call(Slot::DrawBitmapRel, bits, 2, 1, -1, 0, 0, 0, 0);  // its last 7 columns are cut
  EXPECT_EQ(DrawVars().CurX, 200);
  EXPECT_EQ(Lit(), PixelSet{});
  Call(Slot::DrawBitmapRel, bits, 2, 1, -7, 0, 0, 0, 0);  // columns 193..200 fit
  EXPECT_EQ(DrawVars().CurX, 193);
  EXPECT_EQ(Lit(), Placed(Picture{"XXXXXXXX", "XXXXXXXX"}, 193, 140));
}

TEST_F(BitmapTest, ScaleMovesTheCornerButNotTheSize) {
  Call(Slot::SetScale, 2);
  Call(Slot::SetClipWindow, 0, 0, 2047, 1535);
  const Picture p = RandomPicture(13, 6, 5);
  Draw(p, 200, 100);
  EXPECT_EQ(Lit(), Placed(p, 100, 50));
}

// The bitmap, clipped. A bitmap pixel covers Scale host units each way; a row is drawn when all
// of its units lie in the window, and when any column is cut, a byte is drawn only when all
// eight of its pixels lie in the window. The corner lands at origin + (corner - window corner)
// / Scale, rounded toward zero.
PixelSet ClippedReference(const std::vector<uint8_t>& bits, int rows, int rowBytes, int x, int y,
                          int scale, int left, int top, int right, int bottom, int originX,
                          int originY) {
  auto inside = [&](int from, int low, int high) {
    return from >= low && from + scale - 1 <= high;
  };
  bool cutAcross = false;
  for (int c = 0; c < rowBytes * 8; ++c) cutAcross |= !inside(x + c * scale, left, right);
  const int sx = originX + (x - left) / scale;
  const int sy = originY + (y - top) / scale;
  PixelSet s;
  for (int r = 0; r < rows; ++r) {
    if (!inside(y + r * scale, top, bottom)) continue;
    for (int k = 0; k < rowBytes; ++k) {
      bool keep = true;
      for (int b = 0; b < 8; ++b) keep &= inside(x + (8 * k + b) * scale, left, right);
      if (cutAcross && !keep) continue;
      for (int b = 0; b < 8; ++b)
        if (bits[r * rowBytes + k] & (0x80 >> b)) s.insert({sx + 8 * k + b, sy + r});
    }
  }
  return s;
}

TEST_F(BitmapTest, ClippedAtEachEdge) {
  constexpr int kRows = 12, kRowBytes = 5;
  std::mt19937 rng(77);
  std::vector<uint8_t> bits(kRows * kRowBytes);
  for (uint8_t& b : bits) b = static_cast<uint8_t>(rng());
  host().ResetScratch();
  const FarAddr at = host().PlaceBytes(bits);
  for (int scale : {1, 2, 3}) {
    // Window of 80 x 50 screen pixels, the second one straddling rows 511 and 512.
    for (const int originY : {100, 490}) {
      const int left = 400, top = 300, right = left + 80 * scale - 1, bottom = top + 50 * scale - 1;
      const int originX = 100;
      Call(Slot::SetScale, scale);
      Call(Slot::SetClipWindow, left, top, right, bottom);
      Call(Slot::SetOrigin, originX, originY);
      std::uniform_int_distribution<int> xs(left - 45 * scale, right + 2);
      std::uniform_int_distribution<int> ys(top - 14 * scale, bottom + 2);
      for (int n = 0; n < 150; ++n) {
        const int x = xs(rng), y = ys(rng);
        SCOPED_TRACE(testing::Message() << "scale " << scale << " corner " << x << "," << y);
        ClearScreen();
        Call(Slot::MoveTo, x, y);
        Call(Slot::DrawBitmapRel, at, kRows, kRowBytes, 0, 0, 0, 0, 0);
        ASSERT_EQ(Lit(), ClippedReference(bits, kRows, kRowBytes, x, y, scale, left, top, right,
                                          bottom, originX, originY));
      }
    }
  }
}

// A ScaleTable word past the window's own that the host has written over: the cut it gives
// would let the bitmap run past the window's right or bottom edge.
TEST_F(BitmapTest, AScaleTableWrittenOverKeepsTheBitmapInTheWindow) {
  struct Case {
    int rows, rowBytes, x, y;
    uint16_t word;  // the table word that is written over, with 1
  };
  const Case cases[] = {
      {1, 200, 516, 40, 2693},  // the right cut: (516 + 3200 - 1 - 1023 + 1) as the table divides
      {400, 1, 40, 500, 533},   // the bottom cut: (500 + 800 - 1 - 767 + 1)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const std::vector<uint8_t> bits(c.rows * c.rowBytes, 0xFF);
    Call(Slot::SetScale, 2);
    Call(Slot::SetClipWindow, 0, 0, 1023, 767);
    Call(Slot::SetOrigin, 0, 0);
    const PixelSet honest =
        ClippedReference(bits, c.rows, c.rowBytes, c.x, c.y, 2, 0, 0, 1023, 767, 0, 0);
    pc().memory.Write16(DrawVars().ScaleTableSeg, static_cast<uint16_t>(2 * c.word), 1);
    ClearScreen();
    Draw(bits, c.rows, c.rowBytes, c.x, c.y);
    EXPECT_EQ(Lit(), honest);
  }
}

TEST_F(BitmapTest, LeftCutDropsTheWholeFirstByte) {
  Call(Slot::SetClipWindow, 50, 0, 1023, 767);
  Call(Slot::SetOrigin, 0, 0);
  Draw(std::vector<uint8_t>{0xFF, 0xAA}, 1, 2, 47, 10);  // 3 pixels left of the window
  EXPECT_EQ(Lit(), (PixelSet{{5, 10}, {7, 10}, {9, 10}, {11, 10}}));

  ClearScreen();
  Call(Slot::SetClipWindow, 0, 10, 1023, 767);
  Call(Slot::SetOrigin, 0, 10);
  Draw(std::vector<uint8_t>{0x80, 0x40, 0x20}, 3, 1, 20, 8);  // 2 rows above the window
  EXPECT_EQ(Lit(), (PixelSet{{22, 10}}));
}

// Outside the host's contract: a window that reaches past the screen. Only the part of the
// bitmap on the screen is drawn; nothing wraps into a neighbouring row or leaves the screen.
TEST_F(BitmapTest, PartOffTheScreenIsNotDrawn) {
  Call(Slot::SetClipWindow, -2000, -2000, 3000, 3000);
  const Picture p = RandomPicture(24, 20, 9);
  const int corners[][2] = {{1010, 40}, {1020, 40}, {-10, 40},   {-3, 40},   {500, 760},
                            {500, -7},  {-20, -19}, {1016, 767}, {1024, 40}, {40, 768}};
  for (const auto& c : corners) {
    SCOPED_TRACE(testing::Message() << c[0] << "," << c[1]);
    // The window's corner, 2000 units left of and above host 0, lands 2000 pixels off the
    // screen, so host and screen coordinates agree.
    Call(Slot::SetOrigin, -2000, -2000);
    ClearScreen();
    Draw(p, c[0], c[1]);
    PixelSet want;
    for (const auto& [x, y] : Placed(p, c[0], c[1]))
      if (x >= 0 && x < 1024 && y >= 0 && y < 768) want.insert({x, y});
    EXPECT_EQ(Lit(), want);
  }

  // A bitmap of 60,000 one-byte rows ends promptly after the screen's last row.
  ClearScreen();
  Call(Slot::SetClipWindow, 0, 0, 32767, 32767);
  Call(Slot::SetOrigin, 0, 0);
  const FarAddr bits = host().Alloc(16);
  Call(Slot::MoveTo, 8, 700);
  Call(Slot::DrawBitmapRel, bits, 60000, 1, 0, 0, 0, 0, 0);
  EXPECT_EQ(Lit(), PixelSet{});
}

// Outside the host's contract: extents that do not fit a signed word. Taken as 16-bit values
// they wrap and put rows of the bitmap on the screen outside its window; nothing is drawn.
TEST_F(BitmapTest, ExtentsBeyondAWordDrawNothing) {
  // A table of 4,097 paragraphs built for 5 (words past 5,120 keep their indices), then a factor
  // too large to build: the window lies 13,331 rows below the screen.
  Call(Slot::FreeBuffers);
  ASSERT_EQ(Open(16383).status, 0);
  Call(Slot::SetScale, 5);
  Call(Slot::SetScale, 45746);
  Call(Slot::SetClipWindow, 0, 0, 1023, 767);
  Call(Slot::SetOrigin, -32, 13331);
  host().ResetScratch();
  const FarAddr bits = host().Alloc(0xC000);
  host().WriteBytes(bits, std::vector<uint8_t>(0xC000, 0xFF));
  Call(Slot::MoveTo, -7619, -6801);
  Call(Slot::DrawBitmapRel, bits, 51400, 51400, -14136, -14136, 11208, 51400, 0);
  EXPECT_EQ(Lit(), PixelSet{});
}

// Random words in every argument and in the state the pipeline reads: the driver reads the
// host's memory as it likes, but writes nothing outside the screen and the CaptureBuffer (the
// ScaleTable is SetScale's).
TEST_F(BitmapTest, RandomArgumentsWriteOnlyTheScreenAndTheBuffer) {
  std::mt19937 rng(2024);
  auto pick = [&](std::initializer_list<int> values) {
    return *(values.begin() + rng() % values.size());
  };
  auto word = [&] { return static_cast<int>(static_cast<int16_t>(rng())); };
  uint8_t* ram = pc().memory.Ram();
  for (uint32_t i = 0; i < 0x10000; ++i)
    ram[host().HostSeg() * 16u + i] = static_cast<uint8_t>(rng());
  const uint32_t bufferStart = DisplayVars().CaptureBufferSeg * 16u;
  const uint32_t hostStart = host().HostSeg() * 16u;
  const uint32_t tableStart = DrawVars().ScaleTableSeg * 16u;
  const uint32_t tableEnd = tableStart + DrawVars().ScaleTableParagraphs * 16u;
  const host::LinearRange vars = host().VariablesRange();
  auto outside = [&] {
    std::vector<uint8_t> v;
    for (uint32_t a = 0; a < 0xA0000; ++a) {
      if (a >= bufferStart && a < bufferStart + 0x4000) continue;
      if (a >= hostStart && a < hostStart + 0x10000) continue;
      if (a >= vars.begin && a < vars.end) continue;
      if (a >= tableStart && a < tableEnd) continue;  // SetScale rebuilds it
      v.push_back(ram[a]);
    }
    return v;
  };
  const std::vector<uint8_t> ramBefore = outside();
  std::vector<uint32_t> offscreen;
  for (uint32_t a = 768 * 128; a < adapter().PlaneBytes(); ++a)
    offscreen.push_back(adapter().Cell(a));

  for (int n = 0; n < 400; ++n) {
    SCOPED_TRACE(n);
    Call(Slot::SetScale, pick({1, 1, 2, 3, 4}));
    if (rng() % 2) {
      Call(Slot::SetClipWindow, word(), word(), word(), word());
      Call(Slot::SetOrigin, word(), word());
    } else {
      const int left = static_cast<int>(rng() % 1500) - 200,
                top = static_cast<int>(rng() % 1000) - 200;
      Call(Slot::SetClipWindow, left, top, left + static_cast<int>(rng() % 3000),
           top + static_cast<int>(rng() % 2000));
      Call(Slot::SetOrigin, static_cast<int>(rng() % 1200) - 100,
           static_cast<int>(rng() % 900) - 100);
    }
    Call(Slot::MoveTo, static_cast<int>(rng() % 1400) - 200, static_cast<int>(rng() % 1000) - 200);
    const int orientation = pick({0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0x107, word()});
    int lastColumn = pick({0, 7, 30, 200, 1016, word()});
    int lastRow = pick({0, 9, 60, 300, 1020, word()});
    int rows = pick({0, 1, 12, 700, 60000, word()});
    int rowBytes = pick({0, 1, 3, 127, 128, 300, word()});
    if (rng() % 3 == 0) {  // a turn the driver accepts
      lastColumn = static_cast<int>(rng() % 200);
      lastRow = static_cast<int>(rng() % 200);
      const bool across = (orientation & 1) != 0;
      rows = (across ? lastColumn : lastRow) + 1;
      rowBytes = (across ? lastRow : lastColumn) / 8 + 1;
    }
    const FarAddr bits{host().HostSeg(), static_cast<uint16_t>(rng())};
    Call(Slot::DrawBitmapRel, bits, rows, rowBytes, word() % 64, word() % 64, lastColumn, lastRow,
         orientation);
  }
  EXPECT_EQ(outside(), ramBefore);
  std::vector<uint32_t> offscreenAfter;
  for (uint32_t a = 768 * 128; a < adapter().PlaneBytes(); ++a)
    offscreenAfter.push_back(adapter().Cell(a));
  EXPECT_EQ(offscreenAfter, offscreen);
}

}  // namespace
}  // namespace wd::test
