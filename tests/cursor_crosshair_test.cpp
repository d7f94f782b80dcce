// The crosshair cursor: two strokes inverted with InvertBox, clipped to the window and scaled,
// the centre pixel left as it was, and removal by the same inversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "driver/draw_state.h"
#include "machine/adapter.h"
#include "support/driver_fixture.h"

namespace wd::test {
namespace {

// Colour c of every pixel of the screen rectangle becomes c XOR 15.
void Invert(std::vector<uint8_t>& screen, int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) screen[y * 1024 + x] ^= 15;
}

class CrosshairTest : public DriverTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(Open(4).status, 0);
    Call(Slot::SetClipWindow, 0, 0, 1023, 767);
    Call(Slot::SetOrigin, 0, 0);
    std::mt19937 rng(17);
    for (uint32_t a = 0; a < 768 * 128; ++a) adapter().SetCell(a, rng());
    before_ = Screen();
    Call(Slot::SetCursorStyle, 1, 10);
  }
  void Show(int x, int y) { Call(Slot::ShowCursor, 1, x, y); }
  void Hide() { Call(Slot::ShowCursor, 0, 0, 0); }
  // The screen with a crosshair of arm length s at screen point (x, y), arms cut to
  // [left, right] x [top, bottom].
  std::vector<uint8_t> With(int x, int y, int s, int left = 0, int top = 0, int right = 1023,
                            int bottom = 767) const {
    std::vector<uint8_t> screen = before_;
    Invert(screen, x, std::max(y - s, top), x, std::min(y + s, bottom));
    Invert(screen, std::max(x - s, left), y, std::min(x + s, right), y);
    return screen;
  }
  std::vector<uint8_t> before_;
};

TEST_F(CrosshairTest, ArmsInvertedCentreKeptAndRemovedExactly) {
  const int points[][2] = {{200, 300}, {10, 10}, {500, 511}, {1013, 757}, {0, 0}, {1023, 767}};
  for (const auto& p : points) {
    SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
    Show(p[0], p[1]);
    EXPECT_EQ(Screen(), With(p[0], p[1], 10));
    EXPECT_EQ(Pixel(p[0], p[1]), before_[p[1] * 1024 + p[0]]);
    EXPECT_EQ(DrawVars().CursorShown, 1);
    EXPECT_EQ(DrawVars().CursorX, p[0]);
    EXPECT_EQ(DrawVars().CursorY, p[1]);
    Show(p[0], p[1]);  // hidden, then drawn again at the same point
    EXPECT_EQ(Screen(), With(p[0], p[1], 10));
    Hide();
    EXPECT_EQ(DrawVars().CursorShown, 0);
    EXPECT_EQ(Screen(), before_);
    // Write mode 0, OR, all planes, as InvertBox leaves them.
    EXPECT_EQ(adapter().GcRegister(machine::Gc::kGraphicsMode), 0x00);
    EXPECT_EQ(adapter().GcRegister(machine::Gc::kDataRotate), 0x10);
    EXPECT_EQ(adapter().SeqRegister(machine::Seq::kMapMask), 0x0F);
  }
}

TEST_F(CrosshairTest, MovingLeavesOnlyTheNewCrosshair) {
  Show(300, 300);
  Show(305, 296);
  EXPECT_EQ(Screen(), With(305, 296, 10));
  Hide();
  EXPECT_EQ(Screen(), before_);
}

TEST_F(CrosshairTest, ArmsAreCutAtTheWindow) {
  Call(Slot::SetClipWindow, 195, 0, 205, 303);
  Call(Slot::SetOrigin, 195, 0);
  Show(200, 300);
  EXPECT_EQ(Screen(), With(200, 300, 10, 195, 0, 205, 303));
  Hide();
  EXPECT_EQ(Screen(), before_);
}

TEST_F(CrosshairTest, ArmsShrinkWithTheScale) {
  Call(Slot::SetScale, 2);
  Call(Slot::SetClipWindow, 0, 0, 2047, 1535);
  Show(401, 301);  // arms over host 391..411 and 291..311: screen 195..205 and 145..155
  EXPECT_EQ(Screen(), With(200, 150, 5));
  Hide();
  EXPECT_EQ(Screen(), before_);
}

TEST_F(CrosshairTest, SizeZeroOrNegativeDrawsNothingButCountsAsShown) {
  for (int size : {0, -4}) {
    Call(Slot::SetCursorStyle, 2, size);
    Show(400, 400);
    EXPECT_EQ(Screen(), before_) << size;
    EXPECT_EQ(DrawVars().CursorShown, 1);
    EXPECT_EQ(DrawVars().CursorX, 400);
    EXPECT_EQ(DrawVars().CursorY, 400);
  }
}

TEST_F(CrosshairTest, StyleChangeRemovesTheCrosshair) {
  Show(600, 200);
  Call(Slot::SetCursorStyle, 0, 10);
  EXPECT_EQ(Screen(), before_);
  EXPECT_EQ(DrawVars().CursorShown, 0);
  EXPECT_EQ(DrawVars().CursorStyle, 0);
  Show(600, 200);  // now an arrow
  EXPECT_EQ(Pixel(600, 200), 15);
  EXPECT_EQ(Pixel(601, 200), 0);
  Hide();
  EXPECT_EQ(Screen(), before_);
}

TEST_F(CrosshairTest, ArmsThatWrapDrawNothing) {
  Call(Slot::SetClipWindow, -32768, -32768, 32767, 32767);
  Call(Slot::SetOrigin, 0, 0);
  Show(32767, 32767);  // x + 10 and y + 10 wrap: both arms have reversed corners
  EXPECT_EQ(Screen(), before_);
}

// What a run of calls left: every plane byte, the written marks, the latches, the window access
// counts and the port writes in order.
struct Outcome {
  std::vector<uint32_t> memory;
  std::vector<uint8_t> marks;
  uint32_t latches;
  uint64_t reads, writes;
  std::vector<machine::PortWrite> ports;
  uint8_t bankState;
};

// The crosshair's moves against the two InvertBox calls per drawing that make it: the same
// pixels, plane bytes, access counts and port writes, at the screen edges, the window's edges,
// across rows 511/512, under origins that put arms off the screen, at Scale 2 and where the arm
// ends wrap.
TEST_F(CrosshairTest, MovesAreTheInvertBoxCallsOfTheirArms) {
  struct Case {
    int left, top, right, bottom, originX, originY, scale, size;
    std::vector<std::pair<int, int>> points;
  };
  const Case cases[] = {
      {0,
       0,
       1023,
       767,
       0,
       0,
       1,
       10,
       {{0, 0}, {1023, 767}, {0, 767}, {1023, 0}, {5, 3}, {1018, 764}, {7, 8}, {8, 9}}},
      {0,
       0,
       1023,
       767,
       0,
       0,
       1,
       16,
       {{300, 511}, {301, 512}, {302, 505}, {303, 520}, {304, 496}, {305, 527}, {306, 495}}},
      {100,
       200,
       400,
       600,
       100,
       200,
       1,
       12,
       {{100, 200},
        {400, 600},
        {95, 300},
        {405, 300},
        {250, 195},
        {250, 605},
        {99, 199},
        {401, 601},
        {110, 590},
        {390, 210}}},
      {100, 200, 400, 600, -40, -50, 1, 30, {{110, 230}, {130, 260}, {100, 200}, {400, 600}}},
      {-500, -500, 1500, 1500, 300, 200, 1, 1000, {{0, 0}, {-300, -200}, {723, 567}, {1200, 900}}},
      {0, 0, 2047, 1535, 0, 0, 2, 10, {{401, 301}, {0, 1023}, {2047, 1535}, {1000, 1024}}},
      {-32768, -32768, 32767, 32767, 0, 0, 1, 10, {{32767, 32767}, {-32768, -32768}, {5, 32760}}},
      {0, 0, 1023, 767, 0, 0, 1, -4, {{400, 400}, {0, 0}}},
      {0, 0, 1023, 767, 0, 0, 1, 1, {{511, 511}, {512, 512}}},
      // Windows with reversed edges on one axis, the arm across them on that axis.
      {0, 300, 1023, 200, 0, 0, 1, 60, {{250, 250}, {250, 150}}},
      {300, 0, 200, 767, 0, 0, 1, 60, {{250, 250}, {150, 250}}},
  };
  std::mt19937 rng(23);
  const uint32_t seed = static_cast<uint32_t>(rng());
  // Runs `calls` from the same screen, banks, counters, marks and trace, and says what they left.
  const auto run = [&](auto calls) {
    std::mt19937 cells(seed);
    for (uint32_t a = 0; a < adapter().PlaneBytes(); ++a) adapter().SetCell(a, cells());
    // The lower half shown, as the driver last selected it.
    adapter().Out16(machine::Port::kGcIndex, machine::Gc::kPR0B);
    adapter().Out16(machine::Port::kGcIndex, machine::Gc::kPR0A);
    DisplayVars().BankState = kBankLower;
    adapter().ClearWrittenBlocks();
    adapter().ResetCounters();
    const std::vector<machine::PortWrite> ports = Traced(calls);
    const std::span<uint8_t> marks = adapter().WrittenBlocks();
    return Outcome{adapter().Memory(),
                   {marks.begin(), marks.end()},
                   adapter().Latches(),
                   adapter().Counters().windowReads,
                   adapter().Counters().windowWrites,
                   ports,
                   DisplayVars().BankState};
  };
  for (const Case& c : cases) {
    Call(Slot::SetScale, c.scale);
    Call(Slot::SetClipWindow, c.left, c.top, c.right, c.bottom);
    Call(Slot::SetOrigin, c.originX, c.originY);
    Call(Slot::SetCursorStyle, 1, c.size);
    const auto arms = [&](int x, int y) {
      Call(Slot::InvertBox, x, y - c.size, x, y + c.size);
      Call(Slot::InvertBox, x - c.size, y, x + c.size, y);
    };
    for (size_t i = 0; i < c.points.size(); ++i) {
      const auto [x, y] = c.points[i];
      SCOPED_TRACE(testing::Message() << "window " << c.left << "," << c.top << " point " << x
                                      << "," << y << " size " << c.size);
      // A move from the previous point (the first point is drawn only), left shown.
      const Outcome cursor = run([&] {
        if (i > 0) Call(Slot::ShowCursor, 1, c.points[i - 1].first, c.points[i - 1].second);
        Call(Slot::ShowCursor, 1, x, y);
      });
      const std::vector<uint8_t> drawn = Screen();
      Call(Slot::ShowCursor, 0, 0, 0);
      const Outcome boxes = run([&] {
        if (i > 0) arms(c.points[i - 1].first, c.points[i - 1].second);
        if (i > 0) arms(c.points[i - 1].first, c.points[i - 1].second);
        arms(x, y);
      });
      EXPECT_TRUE(cursor.memory == boxes.memory);
      EXPECT_TRUE(cursor.marks == boxes.marks);
      EXPECT_EQ(cursor.latches, boxes.latches);
      EXPECT_EQ(cursor.reads, boxes.reads);
      EXPECT_EQ(cursor.writes, boxes.writes);
      EXPECT_EQ(cursor.ports, boxes.ports);
      EXPECT_EQ(cursor.bankState, boxes.bankState);
      if (c.scale != 1) continue;
      // At Scale 1, the arms' pixels by hand: each host point of an arm (its ends as words)
      // inside the window, moved to the screen, inverted once.
      run([] {});
      std::vector<uint8_t> want = Screen();
      const auto invert = [&](int hx, int hy) {
        if (hx < c.left || hx > c.right || hy < c.top || hy > c.bottom) return;
        const int sx = hx - c.left + c.originX, sy = hy - c.top + c.originY;
        if (sx >= 0 && sx <= 1023 && sy >= 0 && sy <= 767) want[sy * 1024 + sx] ^= 15;
      };
      for (int v = static_cast<int16_t>(y - c.size); v <= static_cast<int16_t>(y + c.size); ++v)
        invert(x, v);
      for (int u = static_cast<int16_t>(x - c.size); u <= static_cast<int16_t>(x + c.size); ++u)
        invert(u, y);
      EXPECT_TRUE(drawn == want);
    }
  }
}

}  // namespace
}  // namespace wd::test
