// PlotPoints: base point, offsets from it, the (0, 0) terminator and per-point clipping.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "driver/draw_state.h"
#include "support/driver_fixture.h"

namespace wd::test {
namespace {

using Points = std::set<std::pair<int, int>>;

class PlotPointsTest : public DriverTest {
 protected:
  void SetUp() override { OpenFullScreen(); }
  void Plot(int count, std::vector<uint16_t> pairs) {
    const FarAddr list = host().PlaceWords(pairs);
    Call(Slot::PlotPoints, count, list);
  }
};

TEST_F(PlotPointsTest, OffsetsAreFromTheBasePoint) {
  Plot(3, {100, 50, 1, 0, 0, 1});
  EXPECT_EQ(Lit(), (Points{{100, 50}, {101, 50}, {100, 51}}));
}

TEST_F(PlotPointsTest, ZeroPairEndsTheList) {
  Plot(5, {10, 10, 2, 2, 0, 0, 3, 3, 4, 4});
  EXPECT_EQ(Lit(), (Points{{10, 10}, {12, 12}}));
}

TEST_F(PlotPointsTest, CountOfOneOrLessPlotsTheBaseOnly) {
  for (int count : {1, 0, -5}) {
    ClearScreen();
    Plot(count, {7, 9, 1, 1});
    EXPECT_EQ(Lit(), (Points{{7, 9}})) << count;
  }
}

TEST_F(PlotPointsTest, PositionIsKeptAndEachPointClippedAlone) {
  Call(Slot::SetClipWindow, 10, 10, 20, 20);
  Call(Slot::MoveTo, 333, 444);
  // Base outside; offsets land on the right and bottom edges and one beyond each.
  Plot(5, {5, 5, 15, 15, 16, 5, 5, 15, 5, 16});
  EXPECT_EQ(Lit(), (Points{{10, 10}, {0, 10}}));  // (20, 20) and (10, 20), window-relative
  EXPECT_EQ(DrawVars().CurX, 333);
  EXPECT_EQ(DrawVars().CurY, 444);
}

TEST_F(PlotPointsTest, ScaleTwoMergesNeighboursAndXorCancels) {
  ASSERT_EQ(Open(2).status, 0);
  Call(Slot::SetClipWindow, 100, 0, 2147, 1535);
  Call(Slot::SetScale, 2);
  Call(Slot::SetXorMode);
  Call(Slot::SetColor, 3);
  Plot(2, {110, 20, 1, 0});  // 10 and 11 units right of ClipLeft: both screen x 5
  EXPECT_EQ(Pixel(5, 10), 0);
  Call(Slot::SetOrMode);
  Call(Slot::SetScale, 2);
  Call(Slot::SetColor, 3);
  Plot(2, {110, 20, 1, 0});
  EXPECT_EQ(Pixel(5, 10), 3);
  EXPECT_EQ(Lit(), (Points{{5, 10}}));
}

TEST_F(PlotPointsTest, OffScreenWindowDrawsNothingOutsideTheScreen) {
  Call(Slot::SetClipWindow, -32768, -32768, 32767, 32767);
  Call(Slot::SetOrigin, -5, 760);
  Plot(3, {0x8000, 0x8000, 4, 7, 10, 8});
  EXPECT_EQ(Lit(), (Points{}));
}

// A point left of or above the window by more than a word is outside it: the 16-bit
// difference from the window's edge would wrap to an offset inside.
TEST_F(PlotPointsTest, PointsFarLeftOfOrAboveTheWindowAreDropped) {
  struct Case {
    int16_t left, top, right, bottom, originX, originY;
    uint16_t x, y;
  };
  const Case cases[] = {
      {10000, 0, 20000, 767, -25000, 0, static_cast<uint16_t>(-30000), 5},  // would be (536, 5)
      {0, 3341, 1023, -19, 0, -32000, 5, static_cast<uint16_t>(-30000)},    // reversed: (5, 195)
  };
  for (const Case& c : cases) {
    ClearScreen();
    Call(Slot::SetClipWindow, c.left, c.top, c.right, c.bottom);
    Call(Slot::SetOrigin, c.originX, c.originY);
    Plot(1, {c.x, c.y});
    EXPECT_EQ(Lit(), (Points{})) << c.left << " " << c.top;
  }
}

}  // namespace
}  // namespace wd::test
