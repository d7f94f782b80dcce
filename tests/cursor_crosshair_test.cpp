// The crosshair cursor: two strokes inverted with InvertBox, clipped to the window and scaled,
// the centre pixel left as it was, and removal by the same inversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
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

}  // namespace
}  // namespace wd::test
