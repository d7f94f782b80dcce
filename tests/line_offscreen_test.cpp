// Lines and boxes whose clip window, origin or scale put converted points off the screen: only
// on-screen pixels are drawn, runs and boxes are cut at the screen edge, and nothing outside
// the visible display memory is written, whatever the host set.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/driver_fixture.h"
#include "support/reference_raster.h"

namespace wd::test {
namespace {

constexpr uint32_t kOffScreenStart = 768 * 128;
constexpr uint32_t kSentinel = 0xA55A3CC3;

class OffScreenTest : public DriverTest {
 protected:
  void SetUp() override {
    Open(40);
    Call(Slot::SetColor, 15);
    ClearVisible();
    for (uint32_t a = kOffScreenStart; a < adapter().PlaneBytes(); ++a)
      adapter().SetCell(a, kSentinel);
  }
  void TearDown() override {
    for (uint32_t a = kOffScreenStart; a < adapter().PlaneBytes(); ++a)
      ASSERT_EQ(adapter().Cell(a), kSentinel) << "off-screen byte " << a << " written";
  }
  // Clears rows 0..767 only, keeping the sentinel beyond them.
  void ClearVisible() {
    for (uint32_t a = 0; a < kOffScreenStart; ++a) adapter().SetCell(a, 0);
  }
  // The window (0, 0)-(1599, 1199) at origin (-300, -200): screen x -300..1299, y -200..999,
  // past every edge of the screen.
  void HangingWindow() {
    Call(Slot::SetClipWindow, 0, 0, 1599, 1199);
    Call(Slot::SetOrigin, -300, -200);
  }
};

struct Seg {
  int x0, y0, x1, y1;
};

TEST_F(OffScreenTest, LinesInAWindowHangingOffEveryEdge) {
  HangingWindow();
  std::vector<Seg> segs = {
      {0, 0, 1599, 1199},    {1599, 0, 0, 1199},  {0, 100, 1599, 100},  {0, 300, 1599, 300},
      {1323, 0, 1323, 1199}, {299, 0, 299, 1199}, {100, 100, 200, 150}, {1400, 1100, 1500, 900},
      {5, 600, 1590, 610},   {800, 3, 810, 1190}, {0, 0, 1199, 1199},   {1500, 100, 300, 1100},
  };
  std::mt19937 rng(31);
  std::uniform_int_distribution<int> hx(0, 1599), hy(0, 1199);
  for (int i = 0; i < 150; ++i) segs.push_back({hx(rng), hy(rng), hx(rng), hy(rng)});
  for (const Seg& s : segs) {
    const int ax = s.x0 - 300, ay = s.y0 - 200, bx = s.x1 - 300, by = s.y1 - 200;
    ClearVisible();
    Call(Slot::Line, s.x0, s.y0, s.x1, s.y1);
    ASSERT_EQ(Lit(), OnScreenOnly(RefLine(ax, ay, bx, by)))
        << s.x0 << "," << s.y0 << " - " << s.x1 << "," << s.y1;
    ClearVisible();
    Call(Slot::Line, s.x1, s.y1, s.x0, s.y0);
    ASSERT_EQ(Lit(), OnScreenOnly(RefLine(ax, ay, bx, by))) << "swapped";
    ClearVisible();
    Call(Slot::DashedLine, s.x0, s.y0, s.x1, s.y1);
    ASSERT_EQ(Lit(), OnScreenOnly(RefDashedLine(ax, ay, bx, by)))
        << "dashed " << s.x0 << "," << s.y0 << " - " << s.x1 << "," << s.y1;
  }
}

TEST_F(OffScreenTest, ClippedByTheWindowThenCutAtTheScreen) {
  HangingWindow();
  // Host clipping gives (0, 602)-(1599, 648): 2.77 truncates to 2 and -2.85 to -2.
  Call(Slot::Line, -100, 600, 1700, 650);
  EXPECT_EQ(Lit(), OnScreenOnly(RefLine(-300, 402, 1299, 448)));
  // The dash phase counts from the window's left edge, off the screen at x = -300.
  ClearVisible();
  Call(Slot::DashedLine, -50, 300, 2000, 300);
  PixelSet want;
  for (int x = 0; x <= 1023; ++x)
    if ((x + 300) % 4 < 2) want.insert({x, 100});
  EXPECT_EQ(Lit(), want);
}

TEST_F(OffScreenTest, SinglePointsOffTheScreenAreDropped) {
  HangingWindow();
  Call(Slot::Line, 10, 10, 10, 10);
  Call(Slot::DashedLine, 1500, 1100, 1500, 1100);
  EXPECT_EQ(Lit(), PixelSet{});
  Call(Slot::Line, 300, 200, 300, 200);
  EXPECT_EQ(Lit(), (PixelSet{{0, 0}}));
}

TEST_F(OffScreenTest, ScaleTwoWithTheWindowOffTheScreen) {
  Call(Slot::SetScale, 2);
  Call(Slot::SetClipWindow, 0, 0, 2047, 1999);
  Call(Slot::SetOrigin, -200, -100);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> hx(0, 2047), hy(0, 1999);
  for (int i = 0; i < 100; ++i) {
    const Seg s{hx(rng), hy(rng), hx(rng), hy(rng)};
    ClearVisible();
    Call(Slot::Line, s.x0, s.y0, s.x1, s.y1);
    ASSERT_EQ(Lit(),
              OnScreenOnly(RefLine(s.x0 / 2 - 200, s.y0 / 2 - 100, s.x1 / 2 - 200, s.y1 / 2 - 100)))
        << s.x0 << "," << s.y0 << " - " << s.x1 << "," << s.y1;
  }
}

TEST_F(OffScreenTest, OriginFarOutside) {
  Call(Slot::SetClipWindow, -32768, -32768, 32767, 32767);
  for (auto [ox, oy] : {std::pair{-30000, 20000}, std::pair{20000, -20000}, std::pair{32767, 32767},
                        std::pair{-32768, 5000}}) {
    Call(Slot::SetOrigin, ox, oy);
    // Host point (0, 0) lies 32768 to the right of and below the window's corner.
    const int sx = 32768 + ox, sy = 32768 + oy;
    const bool seen = sx >= -2000 && sx <= 3000 && sy >= -2000 && sy <= 3000;
    ASSERT_FALSE(seen);
    for (Seg s : {Seg{-32768, -32768, 32767, 32767}, Seg{0, 0, 500, 400}, Seg{-100, 7, 900, 7},
                  Seg{30, -32768, 30, 32767}, Seg{-32768, 32767, 32767, -32768}}) {
      Call(Slot::Line, s.x0, s.y0, s.x1, s.y1);
      Call(Slot::DashedLine, s.x0, s.y0, s.x1, s.y1);
      Call(Slot::FillBox, s.x0, s.y0, s.x1, s.y1);
      Call(Slot::InvertBox, s.x0, s.y0, s.x1, s.y1);
    }
    EXPECT_EQ(Lit(), PixelSet{}) << ox << "," << oy;
  }
  // With the origin at (-32768, -32768) host (0, 0) lands on screen (0, 0): the longest lines
  // the 16-bit pipeline can produce are walked and cut.
  Call(Slot::SetOrigin, -32768, -32768);
  Call(Slot::Line, -32768, -32768, 32767, 32767);
  PixelSet diagonal;
  for (int i = 0; i <= 767; ++i) diagonal.insert({i, i});
  EXPECT_EQ(Lit(), diagonal);
  ClearVisible();
  Call(Slot::Line, -32768, 10, 32767, 10);
  EXPECT_EQ(Lit(), RefLine(0, 32778 - 32768, 1023, 10));
}

// Lines of up to the full 16-bit extent that start and end far off the screen and cross it at
// any angle: the walk jumps to where the line reaches the screen, and the pixels and the dash
// phase are those of the whole walk.
TEST_F(OffScreenTest, LongLinesThroughTheScreenAreCutExactly) {
  Call(Slot::SetClipWindow, -32768, -32768, 32767, 32767);
  Call(Slot::SetOrigin, -32768, -32768);  // host coordinates are screen coordinates
  std::mt19937 rng(41);
  std::uniform_int_distribution<int> far(-32768, 32767), near(-200, 1200);
  for (int i = 0; i < 60; ++i) {
    // Through a point near the screen, out to far ends on both sides.
    const int px = near(rng), py = near(rng);
    const int ax = far(rng), ay = far(rng);
    const int bx = std::clamp(2 * px - ax, -32768, 32767),
              by = std::clamp(2 * py - ay, -32768, 32767);
    ClearVisible();
    Call(Slot::Line, ax, ay, bx, by);
    ASSERT_EQ(Lit(), OnScreenOnly(RefLine(ax, ay, bx, by)))
        << ax << "," << ay << " " << bx << "," << by;
    ClearVisible();
    Call(Slot::DashedLine, bx, by, ax, ay);
    ASSERT_EQ(Lit(), OnScreenOnly(RefDashedLine(bx, by, ax, ay)))
        << "dashed " << bx << "," << by << " " << ax << "," << ay;
  }
}

TEST_F(OffScreenTest, BoxesAreCutAtTheScreenEdge) {
  HangingWindow();
  struct Case {
    Seg box;
    bool drawn;
    Seg screen;
  };
  const Case cases[] = {
      {{100, 100, 1500, 1100}, true, {0, 0, 1023, 767}},
      {{-900, -900, 9000, 9000}, true, {0, 0, 1023, 767}},
      {{250, 150, 350, 250}, true, {0, 0, 50, 50}},
      {{1320, 960, 1400, 1000}, true, {1020, 760, 1023, 767}},
      {{1320, 100, 1400, 300}, true, {1020, 0, 1023, 100}},
      {{0, 0, 250, 150}, false, {}},
      {{1324, 0, 1599, 1199}, false, {}},
      {{0, 968, 1599, 1199}, false, {}},
  };
  for (Slot slot : {Slot::FillBox, Slot::InvertBox, Slot::EraseBox}) {
    for (const Case& c : cases) {
      const uint8_t background = slot == Slot::EraseBox ? 15 : 0;
      for (uint32_t a = 0; a < kOffScreenStart; ++a) adapter().SetCell(a, background ? ~0u : 0u);
      Call(slot, c.box.x0, c.box.y0, c.box.x1, c.box.y1);
      const std::vector<uint8_t> screen = Screen();
      for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < 1024; ++x) {
          const bool inside = c.drawn && x >= c.screen.x0 && x <= c.screen.x1 && y >= c.screen.y0 &&
                              y <= c.screen.y1;
          ASSERT_EQ(screen[y * 1024 + x], inside ? 15 - background : background)
              << static_cast<int>(slot) << " box " << c.box.x0 << "," << c.box.y0 << " at " << x
              << "," << y;
        }
      }
    }
  }
}

TEST_F(OffScreenTest, ReversedWindowDrawsNothing) {
  Call(Slot::SetClipWindow, 500, 400, 100, 50);
  Call(Slot::SetOrigin, 0, 0);
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> h(-100, 700);
  for (int i = 0; i < 300; ++i) {
    const Seg s{h(rng), h(rng), h(rng), h(rng)};
    Call(Slot::Line, s.x0, s.y0, s.x1, s.y1);
    Call(Slot::Line, s.x0, s.y0, s.x0, s.y1);
    Call(Slot::Line, s.x0, s.y0, s.x1, s.y0);
    Call(Slot::DashedLine, s.x0, s.y0, s.x1, s.y1);
    Call(Slot::FillBox, s.x0, s.y0, s.x1, s.y1);
    Call(Slot::InvertBox, s.x0, s.y0, s.x1, s.y1);
  }
  EXPECT_EQ(Lit(), PixelSet{});
}

// Any words at all: windows, origins, scales within the table and end points from the whole
// 16-bit range. Nothing may be written off the screen (checked at tear-down) and every call
// must return.
TEST_F(OffScreenTest, ArbitraryWordsStayOnTheScreen) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> word(-32768, 32767), small(-3000, 3000), scale(1, 40);
  auto pick = [&] { return rng() % 2 ? word(rng) : small(rng); };
  for (int i = 0; i < 400; ++i) {
    if (i % 10 == 0) {
      Call(Slot::SetClipWindow, pick(), pick(), pick(), pick());
      Call(Slot::SetOrigin, pick(), pick());
      Call(Slot::SetScale, i % 20 == 0 ? 1 : scale(rng));
    }
    Call(Slot::Line, pick(), pick(), pick(), pick());
    Call(Slot::LineRel, pick(), pick());
    Call(Slot::DashedLine, pick(), pick(), pick(), pick());
    Call(Slot::DashedLineRel, pick(), pick());
    Call(Slot::FillBox, pick(), pick(), pick(), pick());
    Call(Slot::InvertBox, pick(), pick(), pick(), pick());
    Call(Slot::EraseBox, pick(), pick(), pick(), pick());
  }
}

}  // namespace
}  // namespace wd::test
