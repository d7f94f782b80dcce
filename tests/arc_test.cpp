// DrawArc: thick arcs of a ring in one half, scan-converted through the span table in the
// CaptureBuffer; RoundedRoot and ScaleToRadius.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "driver/draw_state.h"
#include "shapes/rounded_root.h"
#include "support/driver_fixture.h"
#include "support/reference_raster.h"

namespace wd::test {
namespace {

// The listed inputs sit on or near the points where the result steps up. RoundedRoot(6) is 3
// although the root of 6 is about 2.45, because the range of g starts at g(g - 1) = 3 * 2. Zero
// falls in the range of 1, so the result is 1 and not 0.
TEST(RoundedRootTest, Values) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 1},  {1, 1},  {2, 2},   {5, 2},
                                                 {6, 3},  {9, 3},  {12, 4},  {20, 5},
                                                 {24, 5}, {33, 6}, {200, 14}};
  for (const auto& [n, g] : cases) EXPECT_EQ(RoundedRoot(n), g) << n;
}

TEST(RoundedRootTest, BothEndsOfEveryRootUpToTheLimit) {
  // g(g - 1) <= n < g(g + 1), checked at both ends of each g's range, up to 32,767 * 32,768 - 1.
  for (uint32_t g = 1; g <= 32767; ++g) {
    ASSERT_EQ(RoundedRoot(g * (g - 1)), g) << g;
    ASSERT_EQ(RoundedRoot(g * (g + 1) - 1), g) << g;
  }
  // This is 32,767 * 32,768 - 1 written out, so the upper limit is also pinned without relying on
  // the loop's own arithmetic.
  EXPECT_EQ(RoundedRoot(1073709055u), 32767u);
}

// The expected values are the first argument times the second, divided by the third. 5 * 1 / 2 =
// 2.5 gives 3 and -2.5 gives -3, so a value and its negative scale to mirrored results.
TEST(RoundedRootTest, ScaleToRadiusRoundsHalvesAwayFromZero) {
  EXPECT_EQ(ScaleToRadius(5, 1, 2), 3);
  EXPECT_EQ(ScaleToRadius(-5, 1, 2), -3);
  EXPECT_EQ(ScaleToRadius(10, 4, 10), 4);
  EXPECT_EQ(ScaleToRadius(-7, 6, 14), -3);
  EXPECT_EQ(ScaleToRadius(0, 9, 1), 0);
}

// One span per host row: first row, then the [left, right] of each row from there down.
struct Spans {
  int firstRow;
  std::vector<std::pair<int, int>> xs;
};

// Both ends of a span are inclusive, so a pair such as {101, 101} is one pixel.
PixelSet SpanPixels(const Spans& s) {
  PixelSet p;
  for (size_t i = 0; i < s.xs.size(); ++i)
    AddLine(p, s.xs[i].first, s.firstRow + int(i), s.xs[i].second, s.firstRow + int(i));
  return p;
}

class ArcTest : public DriverTest {
 protected:
  void SetUp() override {
    const OpenResult open = OpenFullScreen();
    ASSERT_EQ(open.status, 0);
    capSeg_ = open.capSeg;
  }
  // The points (x1, y1) and (x2, y2) only give directions from the centre. r is the inner radius,
  // and the ring extends outward from it by the width.
  void Arc(int cx, int cy, int x1, int y1, int x2, int y2, int r, int w) {
    Call(Slot::DrawArc, cx, cy, x1, y1, x2, y2, r, w);
  }
  std::pair<int, int> Position() const { return {DrawVars().CurX, DrawVars().CurY}; }
  // Entry i of the span table: leftmost and rightmost x of row ClipTop + i.
  std::pair<int, int> Entry(int i) {
    // An entry is two words, left at byte 4i and right at 4i + 2. They are read as signed because
    // the right word of an empty row can be negative.
    return {int16_t(host().ReadWord({capSeg_, 0}, uint16_t(4 * i))),
            int16_t(host().ReadWord({capSeg_, 0}, uint16_t(4 * i + 2)))};
  }
  void FillBuffer(uint8_t v) { host().WriteBytes({capSeg_, 0}, std::vector<uint8_t>(0x4000, v)); }
  uint16_t capSeg_ = 0;
};

// Inner radius 4 and width 3 reach out to radius 6, hence 104..106 on the centre's row. The last
// row stops at x 101, as column 100 belongs to neither half.
const Spans kQuarter{
    100, {{104, 106}, {104, 106}, {104, 106}, {103, 105}, {101, 105}, {101, 103}, {101, 101}}};

TEST_F(ArcTest, QuarterRingFromThreeToSixOClock) {
  Arc(100, 100, 110, 100, 100, 110, 4, 3);
  EXPECT_EQ(Lit(), SpanPixels(kQuarter));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Entry(100 + i), kQuarter.xs[i]) << i;
  // The position ends on the last span drawn, which is the single pixel of row 106.
  EXPECT_EQ(Position(), std::make_pair(101, 106));
}

TEST_F(ArcTest, QuarterRingIgnoresOrderEvenWidthAndCentreAsDirection) {
  struct Case {
    int x1, y1, x2, y2, w;
  };
  // In turn: the points swapped, width 2 drawn as 3, a point on the centre taken as pointing
  // right, and points at other distances along the same rays.
  for (const Case& c : {Case{100, 110, 110, 100, 3}, Case{110, 100, 100, 110, 2},
                        Case{100, 100, 100, 110, 3}, Case{137, 100, 100, 101, 3}}) {
    ClearScreen();
    Arc(100, 100, c.x1, c.y1, c.x2, c.y2, 4, c.w);
    EXPECT_EQ(Lit(), SpanPixels(kQuarter)) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

// With both points on the vertical through the centre, their order picks the half: upper point
// first gives the right half, lower point first the left.
TEST_F(ArcTest, HalfRingsLeaveTheCentreColumnOut) {
  Arc(100, 100, 100, 90, 100, 110, 3, 1);
  EXPECT_EQ(
      Lit(),
      SpanPixels(
          {97,
           {{101, 101}, {102, 102}, {103, 103}, {103, 103}, {103, 103}, {102, 102}, {101, 101}}}));
  ClearScreen();
  Arc(100, 100, 100, 110, 100, 90, 3, 1);
  EXPECT_EQ(
      Lit(),
      SpanPixels({97, {{99, 99}, {98, 98}, {97, 97}, {97, 97}, {97, 97}, {98, 98}, {99, 99}}}));
}

// One point lies left of the centre and the other right, so no single half holds the arc. The
// known position and buffer bytes are set first so that any change would show.
TEST_F(ArcTest, OppositeSidesDrawNothingAndTouchNothing) {
  FillBuffer(0xA5);
  Call(Slot::MoveTo, 7, 8);
  Arc(100, 100, 110, 100, 90, 100, 3, 1);
  Arc(100, 100, 90, 100, 110, 130, 3, 1);
  EXPECT_EQ(Lit(), PixelSet{});
  EXPECT_EQ(Position(), std::make_pair(7, 8));
  EXPECT_EQ(host().ReadBytes({capSeg_, 0}, 0x4000), std::vector<uint8_t>(0x4000, 0xA5));
}

// Rows 96 to 104 mirror about the centre row, but the end rows do not: row 95 holds only x 105,
// while row 105 holds 104..105.
TEST_F(ArcTest, RadialEdgesTruncateTowardZero) {
  Arc(100, 100, 110, 90, 110, 110, 5, 3);
  EXPECT_EQ(Lit(), SpanPixels({95,
                               {{105, 105},
                                {103, 106},
                                {104, 106},
                                {105, 107},
                                {105, 107},
                                {105, 107},
                                {105, 107},
                                {105, 107},
                                {104, 106},
                                {103, 106},
                                {104, 105}}}));
}

TEST_F(ArcTest, ThinRingLeavesFlatPartsUnjoined) {
  Arc(200, 200, 200, 100, 200, 300, 10, 1);
  // These are RoundedRoot(100 - dy * dy) for dy = 10, 9, 8, 7: the inputs 0, 19, 36 and 51 give 1,
  // 4, 6 and 7. The columns skipped between rows stay dark.
  const int expectedX[4] = {1, 4, 6, 7};
  for (int row = 0; row < 4; ++row) {
    PixelSet expected;
    expected.insert({200 + expectedX[row], 190 + row});
    EXPECT_EQ(Within(Lit(), 0, 190 + row, 1023, 190 + row), expected) << row;
  }
}

TEST_F(ArcTest, NonPositiveRadiiDrawNothing) {
  FillBuffer(0x5A);
  Call(Slot::MoveTo, 3, 4);
  Arc(100, 100, 110, 100, 100, 110, 0, 3);
  Arc(100, 100, 110, 100, 100, 110, -4, 3);
  // The inner radius is positive here, but the negative width brings the outer one to -7.
  Arc(100, 100, 110, 100, 100, 110, 5, -11);  // outer radius 5 - 11 - 1
  EXPECT_EQ(Lit(), PixelSet{});
  EXPECT_EQ(Position(), std::make_pair(3, 4));
  EXPECT_EQ(host().ReadBytes({capSeg_, 0}, 0x4000), std::vector<uint8_t>(0x4000, 0x5A));
}

TEST_F(ArcTest, PassingArcOverwritesTheTableRowsOfTheScreenEvenWithoutSpans) {
  FillBuffer(0x77);
  Call(Slot::SetClipWindow, 100, 0, 1023, 767);
  Call(Slot::SetOrigin, 100, 0);
  Call(Slot::MoveTo, 3, 4);
  // Left half, centre on the window's left edge: every span lies left of the window.
  Arc(100, 300, 100, 350, 100, 250, 20, 5);
  EXPECT_EQ(Lit(), PixelSet{});
  EXPECT_EQ(Position(), std::make_pair(3, 4));
  // An empty row holds ClipRight + 2 and ClipLeft - 2, so its left end lies beyond its right end.
  EXPECT_EQ(Entry(0), std::make_pair(1025, 98));
  EXPECT_EQ(Entry(767), std::make_pair(1025, 98));
  EXPECT_NE(Entry(300).first, 1025);
  // The 768 rows of the window take 4 bytes each, and the buffer past them must keep its filler.
  const std::vector<uint8_t> rest = host().ReadBytes({capSeg_, 4 * 768}, 0x4000 - 4 * 768);
  EXPECT_EQ(rest, std::vector<uint8_t>(rest.size(), 0x77));
}

TEST_F(ArcTest, NoCaptureBufferDrawsNothing) {
  Call(Slot::FreeBuffers);
  Call(Slot::MoveTo, 3, 4);
  Arc(100, 100, 110, 100, 100, 110, 4, 3);
  EXPECT_EQ(Lit(), PixelSet{});
  EXPECT_EQ(Position(), std::make_pair(3, 4));
}

// A pixel written twice in XOR mode would go dark again, so matching the earlier set of lit pixels
// shows that no pixel is repeated.
TEST_F(ArcTest, XorDrawsEachPixelOnceAtScaleOne) {
  Arc(500, 400, 560, 330, 530, 480, 40, 13);
  const PixelSet orPixels = Lit();
  ClearScreen();
  Call(Slot::SetXorMode);
  Call(Slot::SetColor, 15);
  Arc(500, 400, 560, 330, 530, 480, 40, 13);
  EXPECT_EQ(Lit(), orPixels);
}

TEST_F(ArcTest, SpansAreCutAtTheWindowAndRowsOutsideItAreLeftOut) {
  Call(Slot::SetClipWindow, 0, 0, 102, 103);
  Arc(100, 100, 110, 100, 100, 110, 4, 3);
  EXPECT_EQ(Lit(), Within(SpanPixels(kQuarter), 0, 0, 102, 103));
}

// Against the geometry: inside the ring and the sector by a margin, every pixel is drawn; nothing
// is drawn more than a pixel outside the ring, nor more than 3 pixels outside the sector (the end
// points take their y from the ray and their x from the circle, which moves them near the
// vertical).
TEST_F(ArcTest, ArcsInEveryQuadrantFollowTheRingAndTheirRays) {
  struct Case {
    int dx1, dy1, dx2, dy2, r, w;
  };
  const Case cases[] = {
      {0, -50, 50, 0, 30, 9},    {50, 0, 0, 50, 30, 9},          {0, 50, -50, 0, 30, 9},
      {-50, 0, 0, -50, 30, 9},   {0, -50, 0, 50, 25, 1},         {0, 50, 0, -50, 25, 1},
      {30, -70, 70, 20, 60, 15}, {-100, 400, -900, -150, 45, 4}, {-30, -90, -100, 1, 50, 31}};
  const int cx = 512, cy = 384;
  for (const Case& c : cases) {
    ClearScreen();
    Arc(cx, cy, cx + c.dx1, cy + c.dy1, cx + c.dx2, cy + c.dy2, c.r, c.w);
    const PixelSet lit = Lit();
    // An even width counts as the next odd one: r = 45 with w = 4 has its outer radius at 49.
    const int ro = c.r + (c.w | 1) - 1;
    // With both points on the vertical, the right half is meant when the first is above the
    // second, as y grows downward.
    const bool right = c.dx1 > 0 || c.dx2 > 0 || (c.dx1 == 0 && c.dx2 == 0 && c.dy1 < c.dy2);
    const double side = right ? 1 : -1;
    // Mirroring the left half onto the right keeps angles between straight up and straight down,
    // clear of the jump in atan2 at half a turn.
    auto angle = [&](double dx, double dy) { return std::atan2(dy, side * dx); };
    double lo = angle(c.dx1, c.dy1), hi = angle(c.dx2, c.dy2);
    if (lo > hi) std::swap(lo, hi);
    for (int y = cy - ro - 3; y <= cy + ro + 3; ++y) {
      for (int x = cx - ro - 3; x <= cx + ro + 3; ++x) {
        const double dx = x - cx, dy = y - cy, dist = std::hypot(dx, dy);
        // One pixel seen from the centre, in radians; the floor of 1 avoids dividing by zero at
        // the centre itself.
        const double a = angle(dx, dy), pixel = 1 / std::max(dist, 1.0);
        // For width 1 no distance meets both bounds, so those cases only check for stray pixels.
        // Pixels that are neither inside nor beyond the near margin may be lit or dark.
        const bool inside = dist >= c.r + 1 && dist <= ro - 1 && side * dx > 0 &&
                            a > lo + 1.5 * pixel && a < hi - 1.5 * pixel;
        const bool near = dist >= c.r - 1 && dist <= ro + 1 && side * dx > 0 &&
                          a > lo - 3 * pixel && a < hi + 3 * pixel;
        const bool isLit = lit.count({x, y}) > 0;
        if (inside) {
          EXPECT_TRUE(isLit) << "missing " << x - cx << "," << y - cy << " case r=" << c.r;
        }
        if (!near) {
          EXPECT_FALSE(isLit) << "stray " << x - cx << "," << y - cy << " case r=" << c.r;
        }
      }
    }
  }
}

// At Scale 2 the table reaches the window's last row on the screen, host row 1535 here, not the
// Scale 1 bound 767: an arc low in the window is drawn, each host row as a span of its own.
TEST_F(ArcTest, BottomBoundAtScaleTwoReachesTheLastRowOnTheScreen) {
  ASSERT_EQ(Open(2).status, 0);
  Call(Slot::SetClipWindow, 0, 0, 2047, 1535);
  Call(Slot::SetScale, 2);
  FillBuffer(0x33);
  Arc(100, 1500, 110, 1500, 100, 1510, 4, 3);
  PixelSet expected;
  for (size_t i = 0; i < kQuarter.xs.size(); ++i) {
    const int y = 1500 + int(i);
    // Two host rows share a screen row, and the set merges them: rows 1502 (104..106) and 1503
    // (103..105) become 52..53 and 51..52 on row 751.
    AddLine(expected, kQuarter.xs[i].first / 2, y / 2, kQuarter.xs[i].second / 2, y / 2);
  }
  EXPECT_EQ(Lit(), expected);
  EXPECT_EQ(Entry(1535), std::make_pair(2049, -2));
  // Byte 4 * 1536 starts the entry just after the window's last row, which must still hold the
  // filler.
  EXPECT_EQ(host().ReadWord({capSeg_, 0}, 4 * 1536), 0x3333);
}

}  // namespace
}  // namespace wd::test
