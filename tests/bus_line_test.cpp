// BusLine and BusLineRel: three strokes at Scale 1 and 2 with the side offsets of each direction
// class, one stroke at larger scales, each stroke clipped on its own.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "driver/draw_state.h"
#include "support/driver_fixture.h"
#include "support/reference_raster.h"

namespace wd::test {
namespace {

using Stroke = std::array<int, 4>;

// Builds the expected pixels as the union of reference lines. The shift is added before the
// division, as the clip window's corner is: host 48 with shift 100 at scale 2 is column 74. The
// shift also keeps the dividends positive, where integer division rounds down.
PixelSet Strokes(const std::vector<Stroke>& strokes, int shift = 0, int scale = 1) {
  PixelSet s;
  for (const Stroke& k : strokes) {
    AddLine(s, (k[0] + shift) / scale, (k[1] + shift) / scale, (k[2] + shift) / scale,
            (k[3] + shift) / scale);
  }
  return s;
}

class BusLineTest : public DriverTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(Open(4).status, 0);
    // Host (x, y) lands on screen (x + 100, y + 100), so strokes beside 0 are whole.
    Call(Slot::SetClipWindow, -100, -100, 923, 667);
    Call(Slot::SetOrigin, 0, 0);
    Call(Slot::SetColor, 15);
  }
  // The current position in host units, which a bus line moves to the end of its middle stroke.
  std::pair<int, int> Position() const { return {DrawVars().CurX, DrawVars().CurY}; }
};

struct Case {
  Stroke line;
  std::vector<Stroke> strokes;
};

TEST_F(BusLineTest, EachDirectionClassAtScaleOne) {
  // Steep lines have their sides one pixel left and right, flat ones one pixel above and below. On
  // an exact diagonal, one end of a side stroke moves in x and the other in y, so it stays
  // diagonal but changes length: (10,10)-(20,20) gets sides of 11 steps, and the same line drawn
  // backwards gets sides of 9.
  const Case cases[] = {
      {{50, 10, 50, 30}, {{49, 10, 49, 30}, {51, 10, 51, 30}, {50, 10, 50, 30}}},
      {{10, 40, 30, 40}, {{10, 39, 30, 39}, {10, 41, 30, 41}, {10, 40, 30, 40}}},
      {{10, 10, 20, 20}, {{10, 9, 21, 20}, {9, 10, 20, 21}, {10, 10, 20, 20}}},
      {{10, 10, 0, 20}, {{9, 10, 0, 19}, {10, 11, 1, 20}, {10, 10, 0, 20}}},
      {{0, 0, 3, 10}, {{-1, 0, 2, 10}, {1, 0, 4, 10}, {0, 0, 3, 10}}},
      {{0, 0, 10, 3}, {{0, -1, 10, 2}, {0, 1, 10, 4}, {0, 0, 10, 3}}},
      {{20, 20, 10, 10}, {{20, 19, 11, 10}, {19, 20, 10, 11}, {20, 20, 10, 10}}},
      {{0, 20, 10, 10}, {{-1, 20, 10, 9}, {0, 21, 11, 10}, {0, 20, 10, 10}}},
  };
  for (const Case& c : cases) {
    ClearScreen();
    Call(Slot::BusLine, c.line[0], c.line[1], c.line[2], c.line[3]);
    EXPECT_EQ(Lit(), Strokes(c.strokes, 100))
        << c.line[0] << "," << c.line[1] << " " << c.line[2] << "," << c.line[3];
    EXPECT_EQ(Position(), std::make_pair(c.line[2], c.line[3]));
  }
}

TEST_F(BusLineTest, RelativeFormAndZeroLength) {
  Call(Slot::MoveTo, 40, 40);
  // A line of length zero counts as steep: the dot gets a neighbour on its left and right, none
  // above or below.
  Call(Slot::BusLineRel, 0, 0);
  EXPECT_EQ(Lit(), (PixelSet{{139, 140}, {141, 140}, {140, 140}}));
  EXPECT_EQ(Position(), std::make_pair(40, 40));
  ClearScreen();
  Call(Slot::BusLineRel, -30, 0);
  EXPECT_EQ(Lit(), Strokes({{10, 39, 40, 39}, {10, 41, 40, 41}, {10, 40, 40, 40}}, 100));
  EXPECT_EQ(Position(), std::make_pair(10, 40));
}

TEST_F(BusLineTest, ScaleTwoDoublesTheOffsets) {
  Call(Slot::SetScale, 2);
  Call(Slot::BusLine, 50, 10, 50, 30);
  // An offset of 2 host units is one screen pixel at this scale: columns 48, 50 and 52 land on 74,
  // 75 and 76.
  EXPECT_EQ(Lit(), Strokes({{48, 10, 48, 30}, {52, 10, 52, 30}, {50, 10, 50, 30}}, 100, 2));
  ClearScreen();
  Call(Slot::BusLine, 100, 100, 120, 120);
  EXPECT_EQ(Lit(),
            Strokes({{100, 98, 122, 120}, {98, 100, 120, 122}, {100, 100, 120, 120}}, 100, 2));
  ClearScreen();
  Call(Slot::BusLine, 100, 100, 106, 140);
  EXPECT_EQ(Lit(),
            Strokes({{98, 100, 104, 140}, {102, 100, 108, 140}, {100, 100, 106, 140}}, 100, 2));
}

TEST_F(BusLineTest, LargerScalesDrawThePlainLine) {
  // From scale 3 on, only the middle stroke is drawn, but the position still moves to the end
  // point.
  for (int scale : {3, 4}) {
    ClearScreen();
    Call(Slot::SetScale, scale);
    Call(Slot::BusLine, 50, 10, 50, 30);
    EXPECT_EQ(Lit(), Strokes({{50, 10, 50, 30}}, 100, scale)) << scale;
    EXPECT_EQ(Position(), std::make_pair(50, 30));
  }
}

TEST_F(BusLineTest, StrokesAreClippedOneByOne) {
  // The right edge runs through the middle stroke, so the side at column 51 disappears while the
  // other two strokes stay whole. Clipping does not affect the final position.
  Call(Slot::SetClipWindow, -100, -100, 50, 667);
  Call(Slot::BusLine, 50, 10, 50, 30);
  EXPECT_EQ(Lit(), Strokes({{49, 10, 49, 30}, {50, 10, 50, 30}}, 100));
  EXPECT_EQ(Position(), std::make_pair(50, 30));
}

}  // namespace
}  // namespace wd::test
