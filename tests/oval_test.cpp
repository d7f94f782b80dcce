// DrawOval and DrawOvalRel: outlines of circles and stadium ovals, plotted twice where the octant
// walk meets itself, filled circles as spans, filled ovals as wide lines with round ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "driver/draw_state.h"
#include "support/driver_fixture.h"
#include "support/reference_curves.h"

namespace wd::test {
namespace {

class OvalTest : public DriverTest {
 protected:
  void SetUp() override { ASSERT_EQ(OpenFullScreen().status, 0); }
  void Oval(int cx, int cy, int rx, int ry, int fill) {
    Call(Slot::DrawOval, cx, cy, rx, ry, fill);
  }
  std::pair<int, int> Position() const { return {DrawVars().CurX, DrawVars().CurY}; }
};

struct Radii {
  int rx, ry;
};
constexpr Radii kSmallOvals[] = {{1, 1},  {2, 2},  {3, 3}, {5, 5}, {6, 6}, {7, 7}, {12, 12},
                                 {10, 4}, {4, 10}, {3, 1}, {1, 3}, {9, 2}, {2, 9}, {20, 19}};

TEST_F(OvalTest, OutlinesMatchTheMidpointCircleReference) {
  for (const Radii& o : kSmallOvals) {
    ClearScreen();
    Oval(300, 200, o.rx, o.ry, 0);
    EXPECT_EQ(Lit(), Drawn(ReferenceOvalPlots(300, 200, o.rx, o.ry))) << o.rx << "x" << o.ry;
    EXPECT_EQ(Position(), std::make_pair(300, 200));
  }
}

TEST_F(OvalTest, UnderXorExactlyThePointsPlottedTwiceVanish) {
  Call(Slot::SetXorMode);
  Call(Slot::SetColor, 15);
  for (const Radii& o : kSmallOvals) {
    ClearScreen();
    Oval(300, 600, o.rx, o.ry, 0);
    EXPECT_EQ(Lit(), DrawnOddTimes(ReferenceOvalPlots(300, 600, o.rx, o.ry)))
        << o.rx << "x" << o.ry;
  }
}

TEST_F(OvalTest, RadiusOneCancelsItselfUnderXor) {
  Oval(50, 50, 1, 1, 0);
  EXPECT_EQ(Lit(), (PixelSet{{50, 49}, {49, 50}, {51, 50}, {50, 51}}));
  Call(Slot::SetXorMode);
  Call(Slot::SetColor, 15);
  ClearScreen();
  Oval(50, 50, 1, 1, 0);
  EXPECT_EQ(Lit(), PixelSet{});
}

TEST_F(OvalTest, RadiusFiveLosesItsFourAxisPointsUnderXor) {
  const PixelSet all = Drawn(ReferenceOvalPlots(100, 100, 5, 5));
  ASSERT_EQ(all.size(), 28u);
  Call(Slot::SetXorMode);
  Call(Slot::SetColor, 15);
  Oval(100, 100, 5, 5, 0);
  PixelSet expected = all;
  for (auto p : PixelSet{{100, 105}, {100, 95}, {105, 100}, {95, 100}}) expected.erase(p);
  EXPECT_EQ(Lit(), expected);
}

TEST_F(OvalTest, WideOvalSegmentsAndShiftedHalves) {
  Oval(100, 100, 10, 4, 0);
  PixelSet expected;
  AddLine(expected, 94, 104, 106, 104);
  AddLine(expected, 94, 96, 106, 96);
  for (const auto& p : Drawn(ReferenceOvalPlots(94, 100, 4, 4)))
    if (p.first <= 94) expected.insert(p);
  for (const auto& p : Drawn(ReferenceOvalPlots(106, 100, 4, 4)))
    if (p.first >= 106) expected.insert(p);
  EXPECT_EQ(Lit(), expected);
}

TEST_F(OvalTest, ZeroRadiusDrawsNothingButMovesToTheCentre) {
  for (const Radii& o : {Radii{0, 5}, Radii{5, 0}, Radii{0, 0}}) {
    for (int fill : {0, 1}) {
      Call(Slot::MoveTo, 1, 1);
      Oval(200, 300, o.rx, o.ry, fill);
      EXPECT_EQ(Lit(), PixelSet{});
      EXPECT_EQ(Position(), std::make_pair(200, 300));
    }
  }
}

TEST_F(OvalTest, RelativeCentre) {
  Call(Slot::MoveTo, 10, 10);
  Call(Slot::DrawOvalRel, 3, 4, 2, 2, 0);
  EXPECT_EQ(Lit(), Drawn(ReferenceOvalPlots(13, 14, 2, 2)));
  EXPECT_EQ(Position(), std::make_pair(13, 14));
}

TEST_F(OvalTest, BoundingBoxTouchingTheWindowEdgePlotsOnThatEdge) {
  Call(Slot::SetClipWindow, 100, 100, 200, 200);
  Call(Slot::SetOrigin, 100, 100);
  Oval(95, 150, 5, 5, 0);
  const PixelSet onEdge = Within(Drawn(ReferenceOvalPlots(95, 150, 5, 5)), 100, 100, 200, 200);
  EXPECT_EQ(onEdge, (PixelSet{{100, 148}, {100, 149}, {100, 150}, {100, 151}, {100, 152}}));
  EXPECT_EQ(Lit(), onEdge);
  ClearScreen();
  Call(Slot::MoveTo, 0, 0);
  Oval(94, 150, 5, 5, 0);  // one unit further: rejected
  EXPECT_EQ(Lit(), PixelSet{});
  EXPECT_EQ(Position(), std::make_pair(94, 150));
}

TEST_F(OvalTest, OutlineIsClippedPointByPoint) {
  Call(Slot::SetClipWindow, 0, 0, 104, 767);
  Oval(100, 100, 8, 8, 0);
  EXPECT_EQ(Lit(), Within(Drawn(ReferenceOvalPlots(100, 100, 8, 8)), 0, 0, 104, 767));
}

// The points of an outline, each mapped as a single point is: kept when it lies in the clip
// window and its offset from the window's top-left corner is a non-negative word, moved by the
// origin, kept when that lands on the screen.
PixelSet ThroughWindow(const PlotCounts& plots, int left, int top, int right, int bottom,
                       int originX, int originY) {
  PixelSet s;
  for (const auto& [p, n] : plots) {
    const auto [x, y] = p;
    if (x < left || x > right || y < top || y > bottom) continue;
    if (x - left > 0x7FFF || y - top > 0x7FFF) continue;
    s.insert({x - left + originX, y - top + originY});
  }
  return OnScreenOnly(s);
}

// Outlines whose box touches the clip window's edges or the screen's, and outlines one unit past
// them, which lose exactly the points outside; a window offset past 7FFFh wraps negative and
// draws nothing there, though the origin would bring it back on the screen.
TEST_F(OvalTest, OutlinesAtTheEdgesOfTheWindowAndTheScreen) {
  struct Case {
    int left, top, right, bottom, originX, originY, cx, cy, rx, ry;
  };
  constexpr Case kCases[] = {
      {100, 100, 200, 200, 100, 100, 150, 150, 50, 50},  // touching all four window edges
      {100, 100, 199, 200, 100, 100, 150, 150, 50, 50},  // one past the right edge
      {100, 101, 200, 200, 100, 100, 150, 150, 50, 50},  // one past the top edge
      {101, 100, 200, 200, 100, 100, 150, 150, 50, 50},  // one past the left edge
      {100, 100, 200, 199, 100, 100, 150, 150, 50, 50},  // one past the bottom edge
      {100, 100, 200, 200, 100, 100, 110, 104, 10, 4},   // wide, touching left and top
      {100, 100, 200, 200, 100, 100, 196, 190, 4, 10},   // tall, touching right and bottom
      {100, 100, 200, 200, 100, 100, 111, 104, 11, 4},   // wide, one past the left edge
      {0, 0, 2000, 2000, 0, 0, 1003, 747, 20, 20},       // touching the screen's right and bottom
      {0, 0, 2000, 2000, 0, 0, 1004, 748, 20, 20},       // one past them
      {0, 0, 1100, 767, -10, 0, 30, 100, 20, 20},        // a negative origin, touching x 0
      {0, 0, 1100, 767, -10, 0, 29, 100, 20, 20},        // one past it
      {0, 0, 1023, 767, 0, 0, 500, 512, 30, 30},         // across rows 511 and 512
      {-32768, 0, 32767, 767, -32000, 0, 200, 100, 20, 20},  // offsets past 7FFFh
      {-32768, 0, 32767, 767, -32000, 0, -1, 100, 20, 20},   // partly past 7FFFh
  };
  for (const Case& c : kCases) {
    ClearScreen();
    Call(Slot::SetClipWindow, c.left, c.top, c.right, c.bottom);
    Call(Slot::SetOrigin, c.originX, c.originY);
    Oval(c.cx, c.cy, c.rx, c.ry, 0);
    EXPECT_EQ(Lit(), ThroughWindow(ReferenceOvalPlots(c.cx, c.cy, c.rx, c.ry), c.left, c.top,
                                   c.right, c.bottom, c.originX, c.originY))
        << c.left << "," << c.top << "," << c.right << "," << c.bottom << " origin " << c.originX
        << "," << c.originY << " oval " << c.cx << "," << c.cy << " " << c.rx << "x" << c.ry;
  }
}

TEST_F(OvalTest, FilledCircleOfRadiusFive) {
  Oval(100, 100, 5, 5, 1);
  PixelSet expected;
  const int halfWidths[11] = {2, 3, 4, 5, 5, 5, 5, 5, 4, 3, 2};
  for (int i = 0; i < 11; ++i)
    AddLine(expected, 100 - halfWidths[i], 95 + i, 100 + halfWidths[i], 95 + i);
  EXPECT_EQ(Lit(), expected);
  EXPECT_EQ(Lit(), ReferenceDisk(100, 100, 5));
  EXPECT_EQ(Position(), std::make_pair(103, 96));
}

TEST_F(OvalTest, FilledCirclesMatchTheDiskAndLoseOnlyTheCentreRowUnderXor) {
  for (int r : {1, 2, 3, 4, 6, 7, 10, 17, 40}) {
    ClearScreen();
    Call(Slot::SetOrMode);
    Call(Slot::SetColor, 15);
    Oval(500, 300, r, r, 1);
    const PixelSet disk = ReferenceDisk(500, 300, r);
    EXPECT_EQ(Lit(), disk) << r;
    ClearScreen();
    Call(Slot::SetXorMode);
    Call(Slot::SetColor, 15);
    Oval(500, 300, r, r, 1);
    PixelSet expected;
    for (const auto& p : disk)
      if (p.second != 300) expected.insert(p);
    EXPECT_EQ(Lit(), expected) << r;
  }
}

TEST_F(OvalTest, FilledCircleKeepsItsScreenSizeAtScaleTwo) {
  ASSERT_EQ(Open(2).status, 0);
  Call(Slot::SetClipWindow, 0, 0, 2047, 1535);
  Call(Slot::SetScale, 2);
  Oval(201, 401, 5, 5, 1);  // screen centre (100, 200)
  EXPECT_EQ(Lit(), ReferenceDisk(100, 200, 5));
  EXPECT_EQ(Position(), std::make_pair(201 + 6, 401 - 8));
  // The outline of the same arguments has r host units: 2.5 pixels.
  ClearScreen();
  Oval(601, 401, 5, 5, 0);
  PixelSet expected;
  for (const auto& [x, y] : Drawn(ReferenceOvalPlots(601, 401, 5, 5)))
    expected.insert({x / 2, y / 2});
  EXPECT_EQ(Lit(), expected);
}

TEST_F(OvalTest, FilledWideAndTallOvalsAreBoxesWithRoundEnds) {
  struct Case {
    int rx, ry;
  };
  for (const Case& c : {Case{10, 4}, Case{4, 10}, Case{9, 2}, Case{30, 7}}) {
    ClearScreen();
    Oval(400, 300, c.rx, c.ry, 1);
    const int r = std::min(c.rx, c.ry), d = std::abs(c.rx - c.ry);
    PixelSet expected;
    if (c.rx > c.ry) {
      AddBox(expected, 400 - d, 300 - r, 400 + d, 300 + r);
      AddDisk(expected, 400 - d, 300, r);
      AddDisk(expected, 400 + d, 300, r);
      EXPECT_EQ(Position(), std::make_pair(400 + d, 300));
    } else {
      AddBox(expected, 400 - r, 300 - d, 400 + r, 300 + d);
      AddDisk(expected, 400, 300 - d, r);
      AddDisk(expected, 400, 300 + d, r);
      EXPECT_EQ(Position(), std::make_pair(400, 300 + d));
    }
    EXPECT_EQ(Lit(), expected) << c.rx << "x" << c.ry;
  }
}

TEST_F(OvalTest, FilledOvalOfSmallerRadiusOneHasSquareEnds) {
  Oval(400, 300, 6, 1, 1);
  PixelSet expected;
  AddBox(expected, 395, 299, 405, 301);
  EXPECT_EQ(Lit(), expected);
}

TEST_F(OvalTest, FillFlagReadsTheLowByteOnly) {
  Oval(100, 100, 4, 4, 0x0100);
  EXPECT_EQ(Lit(), Drawn(ReferenceOvalPlots(100, 100, 4, 4)));
}

// Negative radii are outside the interface: the arithmetic is kept, and what it gives is still
// plotted through the clip window. A circle of radius -5 walks the single point (0, -5).
TEST_F(OvalTest, NegativeRadiiKeepTheArithmeticAndStayInTheWindow) {
  Oval(100, 100, -5, -5, 0);
  EXPECT_EQ(Lit(), (PixelSet{{100, 95}, {100, 105}, {95, 100}, {105, 100}}));
  Call(Slot::SetClipWindow, 90, 90, 110, 110);
  Call(Slot::SetOrigin, 90, 90);
  for (const Radii& o : {Radii{-5, 3}, Radii{3, -5}, Radii{-20, -3}, Radii{-32768, 7}}) {
    for (int fill : {0, 1}) {
      ClearScreen();
      Oval(100, 100, o.rx, o.ry, fill);
      const PixelSet lit = Lit();
      EXPECT_EQ(Within(lit, 90, 90, 110, 110), lit) << o.rx << "," << o.ry << " fill " << fill;
    }
  }
}

// A filled circle with r * Scale of 32,768 or more has span offsets that wrap in 16 bits; every
// span still goes through Line, so nothing leaves the window.
TEST_F(OvalTest, HugeFilledCircleAtScaleStaysInTheWindow) {
  ASSERT_EQ(Open(4).status, 0);
  Call(Slot::SetScale, 4);
  Call(Slot::SetClipWindow, -1000, -1000, 999, 999);
  Call(Slot::SetOrigin, 100, 100);
  // 8,200 * 4 wraps to -32,736: the spans near the centre row turn into whole window rows.
  Oval(0, 0, 8200, 8200, 1);
  const PixelSet lit = Lit();
  EXPECT_FALSE(lit.empty());
  EXPECT_EQ(Within(lit, 100, 100, 599, 599), lit);
}

}  // namespace
}  // namespace wd::test
