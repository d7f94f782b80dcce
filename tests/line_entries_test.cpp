// Line, LineRel, DashedLine and DashedLineRel: the current position, range clipping of vertical
// and horizontal lines, the outcode loop with its truncating division, the conversion steps and
// the dash phase after clipping.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "driver/draw_state.h"
#include "support/driver_fixture.h"
#include "support/reference_raster.h"

namespace wd::test {
namespace {

// Each test draws through the line entry slots and compares the set of lit pixels with a reference
// line or a list worked out by hand. The fixture puts both the clip window's corner and the origin
// at (0, 0), so host and screen coordinates agree until a test moves the window, the origin or the
// scale. Lit pixels accumulate over calls, so tests that draw several separate lines clear the
// screen between them. The current position is checked apart from the pixels, because it follows
// the requested end point and not the clipped one.
class LineEntriesTest : public DriverTest {
 protected:
  void SetUp() override {
    Open(4);
    Call(Slot::SetColor, 15);
    Call(Slot::SetClipWindow, 0, 0, 99, 99);
    Call(Slot::SetOrigin, 0, 0);
    ClearScreen();
  }
  void Position(int x, int y) {
    EXPECT_EQ(DrawVars().CurX, x);
    EXPECT_EQ(DrawVars().CurY, y);
  }
};

struct Seg {
  int x0, y0, x1, y1;
};

// An empty clipped value means that no pixel may be lit. Cuts can follow one another: (-30,
// -10)-(50, 30) meets y = 0 at x = -30 + 10 * 80 / 40 = -10, which is still outside, and then x =
// 0 at y = 5.
struct ClipCase {
  Seg line;
  std::optional<Seg> clipped;  // the end points the line is drawn between, worked out by hand
};

// Window (0, 0)-(99, 99).
const ClipCase kClipCases[] = {
    {{200, 10, 300, 10}, std::nullopt},
    {{50, -20, 50, 150}, Seg{50, 0, 50, 99}},
    {{50, 150, 50, -20}, Seg{50, 0, 50, 99}},
    {{-5, -20, -5, 150}, std::nullopt},
    {{50, 100, 50, 300}, std::nullopt},
    {{120, 5, -30, 5}, Seg{0, 5, 99, 5}},
    {{0, 99, 99, 99}, Seg{0, 99, 99, 99}},
    {{-10, 0, 10, 5}, Seg{0, 2, 10, 5}},  // 2.5 truncated to 2
    {{10, 5, -10, 0}, Seg{0, 2, 10, 5}},
    {{-10, 5, 10, 0}, Seg{0, 3, 10, 0}},  // 5 - 2.5: -2.5 truncated to -2, not -3
    {{-10, 95, 10, 115}, std::nullopt},   // through the corner region: rejected
    {{10, 115, -10, 95}, std::nullopt},
    {{20, -30, 40, 30}, Seg{30, 0, 40, 30}},   // top edge
    {{20, 130, 40, 70}, Seg{30, 99, 40, 70}},  // bottom edge: 10.33 to 10
    {{40, 130, 20, 70}, Seg{30, 99, 20, 70}},  // -10.33 to -10
    {{130, 20, 70, 40}, Seg{99, 30, 70, 40}},  // right edge
    {{-30, -10, 50, 30}, Seg{0, 5, 50, 30}},   // top edge first, then the left edge
    {{-20, -20, 50, 50}, Seg{0, 0, 50, 50}},
    {{-50, 50, 150, 60}, Seg{0, 52, 99, 58}},  // both ends outside
    {{150, 60, -50, 50}, Seg{0, 52, 99, 58}},
    {{-50, -40, 150, -1}, std::nullopt},
    {{200, 200, 300, 300}, std::nullopt},
};

TEST_F(LineEntriesTest, ClippedEndPointsAndPosition) {
  for (const ClipCase& c : kClipCases) {
    ClearScreen();
    Call(Slot::Line, c.line.x0, c.line.y0, c.line.x1, c.line.y1);
    // The reference runs between the clipped end points. Filtering the pixels of the unclipped
    // line would not do, since a truncated end point can shift the slope slightly.
    const PixelSet want = c.clipped
                              ? RefLine(c.clipped->x0, c.clipped->y0, c.clipped->x1, c.clipped->y1)
                              : PixelSet{};
    EXPECT_EQ(Lit(), want) << c.line.x0 << "," << c.line.y0 << " - " << c.line.x1 << ","
                           << c.line.y1;
    // The position becomes the unclipped second end point, even for a line that is rejected
    // entirely.
    Position(c.line.x1, c.line.y1);
  }
}

TEST_F(LineEntriesTest, LineRelDrawsFromTheCurrentPosition) {
  for (const ClipCase& c : kClipCases) {
    ClearScreen();
    Call(Slot::MoveTo, c.line.x0, c.line.y0);
    // LineRel takes distances, so the second end point is recovered from the position that MoveTo
    // set. The pixels and final position must equal those of the absolute call.
    Call(Slot::LineRel, c.line.x1 - c.line.x0, c.line.y1 - c.line.y0);
    const PixelSet want = c.clipped
                              ? RefLine(c.clipped->x0, c.clipped->y0, c.clipped->x1, c.clipped->y1)
                              : PixelSet{};
    EXPECT_EQ(Lit(), want) << c.line.x0 << "," << c.line.y0;
    Position(c.line.x1, c.line.y1);
  }
}

// A line of no length still lights its one pixel when that lies in the window. Outside it, at x =
// 140, nothing is drawn and the position stays there.
TEST_F(LineEntriesTest, ZeroLengthLine) {
  Call(Slot::MoveTo, 40, 41);
  Call(Slot::LineRel, 0, 0);
  EXPECT_EQ(Lit(), (PixelSet{{40, 41}}));
  Position(40, 41);
  ClearScreen();
  Call(Slot::MoveTo, 140, 41);
  Call(Slot::LineRel, 0, 0);
  EXPECT_EQ(Lit(), PixelSet{});
  Position(140, 41);
}

// 32767 + 1 wraps to -32768 and -32768 - 1 wraps to 32767; the dashed call wraps both back. Both
// points satisfy x + y = -1, so even a line joining them across the whole range misses the window,
// where x + y is at least 0.
TEST_F(LineEntriesTest, PositionWrapsIn16Bits) {
  Call(Slot::MoveTo, 32767, -32768);
  Call(Slot::LineRel, 1, -1);
  Position(-32768, 32767);
  Call(Slot::DashedLineRel, -1, 1);
  Position(32767, -32768);
  EXPECT_EQ(Lit(), PixelSet{});
}

TEST_F(LineEntriesTest, ScaleFourTurnsASmallLineIntoOnePixel) {
  Call(Slot::SetClipWindow, 0, 0, 399, 399);
  Call(Slot::SetScale, 4);
  // Resetting here leaves the set-up and its screen clear out of the write count. Both ends divide
  // down to (0, 0), and that pixel must cost a single write.
  adapter().ResetCounters();
  Call(Slot::Line, 0, 0, 3, 2);
  EXPECT_EQ(Lit(), (PixelSet{{0, 0}}));
  EXPECT_EQ(adapter().Counters().windowWrites, 1u);
}

// Offsets from the window's corner are halved and the remainder dropped: x = 301 gives 201 / 2 =
// 100 and y = 71 gives 21 / 2 = 10. The last line's ends land exactly on the opposite corners
// (1023, 767) and (0, 0).
TEST_F(LineEntriesTest, ScaleTwoConvertsBothEnds) {
  Call(Slot::SetClipWindow, 100, 50, 2147, 1585);
  Call(Slot::SetScale, 2);
  // A line that is neither vertical nor horizontal in host units but becomes horizontal and
  // then vertical on the screen, given in descending order.
  Call(Slot::Line, 301, 71, 200, 70);  // screen (100, 10)-(50, 10)
  EXPECT_EQ(Lit(), RefLine(50, 10, 100, 10));
  ClearScreen();
  Call(Slot::Line, 141, 400, 140, 200);  // screen (20, 175)-(20, 75)
  EXPECT_EQ(Lit(), RefLine(20, 75, 20, 175));
  ClearScreen();
  Call(Slot::Line, 2147, 1585, 101, 51);
  EXPECT_EQ(Lit(), RefLine(0, 0, 1023, 767));
}

TEST_F(LineEntriesTest, OriginMovesTheLine) {
  // The origin is the screen point where the window's top-left corner lands, so host (0, 99)
  // appears at (100, 299).
  Call(Slot::SetOrigin, 100, 200);
  Call(Slot::Line, 0, 0, 0, 99);
  EXPECT_EQ(Lit(), RefLine(100, 200, 100, 299));
}

TEST_F(LineEntriesTest, ClippedDrawingStaysInTheWindowAndIgnoresOrderWithOneEndInside) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> in(0, 99), any(-400, 500);
  Call(Slot::SetClipWindow, 1000, 2000, 1099, 2099);
  Call(Slot::SetOrigin, 300, 400);
  for (int i = 0; i < 300; ++i) {
    // The first end is always inside the window and the second may lie far outside, so at most one
    // end is cut. Swapping the ends must then give the same pixels.
    const Seg s{1000 + in(rng), 2000 + in(rng), 1000 + any(rng), 2000 + any(rng)};
    ClearScreen();
    Call(Slot::Line, s.x0, s.y0, s.x1, s.y1);
    const PixelSet forward = Lit();
    ClearScreen();
    Call(Slot::Line, s.x1, s.y1, s.x0, s.y0);
    ASSERT_EQ(Lit(), forward) << s.x0 << "," << s.y0 << " - " << s.x1 << "," << s.y1;
    // Screen x is host x - 1000 + 300 and screen y is host y - 2000 + 400, hence the 700 and 1600.
    // Clipping must not move the inside end.
    ASSERT_TRUE(forward.count({s.x0 - 700, s.y0 - 1600})) << "the inside end is drawn";
    for (const auto& [x, y] : forward) {
      ASSERT_TRUE(x >= 300 && x <= 399 && y >= 400 && y <= 499) << x << "," << y;
    }
  }
}

TEST_F(LineEntriesTest, LinesInsideTheWindowMatchTheReference) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> hx(-500, 523), hy(-300, 467);
  // This window is 1024 by 768 units and covers the whole screen, so none of these lines is
  // clipped. Adding 500 and 300 turns the negative host coordinates into screen ones.
  Call(Slot::SetClipWindow, -500, -300, 523, 467);
  for (int i = 0; i < 200; ++i) {
    const Seg s{hx(rng), hy(rng), hx(rng), hy(rng)};
    ClearScreen();
    Call(Slot::Line, s.x0, s.y0, s.x1, s.y1);
    ASSERT_EQ(Lit(), RefLine(s.x0 + 500, s.y0 + 300, s.x1 + 500, s.y1 + 300)) << i;
  }
}

// The two-on, two-off pattern starts at the first pixel left after clipping. Counted from x = -3,
// pixel 0 would be the fourth step and dark, yet it must be lit. Reversing the ends changes
// nothing, because the phase still runs from the left.
TEST_F(LineEntriesTest, DashedLinesClippedFromTheWindowEdge) {
  struct Case {
    Seg line;
    PixelSet want;
  };
  const Case cases[] = {
      {{-3, 10, 20, 10},
       {{0, 10},
        {1, 10},
        {4, 10},
        {5, 10},
        {8, 10},
        {9, 10},
        {12, 10},
        {13, 10},
        {16, 10},
        {17, 10},
        {20, 10}}},
      {{20, 10, -3, 10},
       {{0, 10},
        {1, 10},
        {4, 10},
        {5, 10},
        {8, 10},
        {9, 10},
        {12, 10},
        {13, 10},
        {16, 10},
        {17, 10},
        {20, 10}}},
      {{5, -7, 5, 12}, {{5, 0}, {5, 1}, {5, 4}, {5, 5}, {5, 8}, {5, 9}, {5, 12}}},
      {{95, 3, 130, 3}, {{95, 3}, {96, 3}, {99, 3}}},  // cut at the right: phase from the left
  };
  for (const Case& c : cases) {
    ClearScreen();
    Call(Slot::DashedLine, c.line.x0, c.line.y0, c.line.x1, c.line.y1);
    EXPECT_EQ(Lit(), c.want) << c.line.x0 << "," << c.line.y0;
    Position(c.line.x1, c.line.y1);
  }
  // Slanted lines take the clipped end points of the solid outcode loop.
  for (const ClipCase& c : kClipCases) {
    // Vertical and horizontal lines are covered by the explicit pixel lists above.
    if (c.line.x0 == c.line.x1 || c.line.y0 == c.line.y1) continue;
    ClearScreen();
    Call(Slot::DashedLine, c.line.x0, c.line.y0, c.line.x1, c.line.y1);
    const PixelSet want =
        c.clipped ? RefDashedLine(c.clipped->x0, c.clipped->y0, c.clipped->x1, c.clipped->y1)
                  : PixelSet{};
    EXPECT_EQ(Lit(), want) << c.line.x0 << "," << c.line.y0;
  }
}

// The first call lights 0, 1, 4 and 5 and leaves its last pixel, 6, dark. The second starts a
// fresh pattern at that shared vertex, so 6 and 7 are lit, then 10 and 11.
TEST_F(LineEntriesTest, DashedPolylineRestartsThePatternAtEveryVertex) {
  Call(Slot::MoveTo, 0, 50);
  Call(Slot::DashedLineRel, 6, 0);
  Call(Slot::DashedLineRel, 6, 0);
  EXPECT_EQ(Lit(),
            (PixelSet{{0, 50}, {1, 50}, {4, 50}, {5, 50}, {6, 50}, {7, 50}, {10, 50}, {11, 50}}));
  Position(12, 50);
}

// The pattern begins with a lit pixel, so a dashed line reduced to one point is visible if it is
// in the window. At scale 4 the distinct ends (9, 9) and (11, 10) both become (2, 2).
TEST_F(LineEntriesTest, DashedZeroLengthAndSinglePixelLines) {
  Call(Slot::MoveTo, 30, 30);
  Call(Slot::DashedLineRel, 0, 0);
  EXPECT_EQ(Lit(), (PixelSet{{30, 30}}));
  ClearScreen();
  Call(Slot::DashedLine, 130, 30, 130, 30);
  EXPECT_EQ(Lit(), PixelSet{});
  Call(Slot::SetClipWindow, 0, 0, 399, 399);
  Call(Slot::SetScale, 4);
  Call(Slot::DashedLine, 9, 9, 11, 10);  // screen (2, 2) twice
  EXPECT_EQ(Lit(), (PixelSet{{2, 2}}));
}

TEST_F(LineEntriesTest, XorLineDrawnTwiceRestoresTheScreen) {
  // The full-screen window keeps the three segments unclipped, so the reference can use their own
  // end points.
  Call(Slot::SetClipWindow, 0, 0, 1023, 767);
  Call(Slot::SetXorMode);
  Call(Slot::SetColor, 5);
  for (const Seg s : {Seg{0, 0, 500, 300}, Seg{10, 700, 10, 20}, Seg{3, 9, 900, 9}}) {
    Call(Slot::Line, s.x0, s.y0, s.x1, s.y1);
    // On a cleared screen XOR leaves 5 only where a pixel was plotted an odd number of times; a
    // pixel plotted twice in one pass would read 0.
    for (const auto& [x, y] : RefLine(s.x0, s.y0, s.x1, s.y1)) ASSERT_EQ(Pixel(x, y), 5);
    // The second pass runs with its ends swapped, so the screen returns to zero only if both
    // directions visit the same pixels.
    Call(Slot::Line, s.x1, s.y1, s.x0, s.y0);
    EXPECT_EQ(Lit(), PixelSet{});
  }
}

}  // namespace
}  // namespace wd::test
