// Colours and the three write modes: what a drawn pixel becomes.
#include <gtest/gtest.h>

#include "display/addressing.h"
#include "display/color_map.h"
#include "driver/display_state.h"
#include "driver/draw_state.h"
#include "support/driver_fixture.h"

namespace wd::test {
namespace {

// The numeric values, 0 to 2 in this order, appear in the failure messages of the test that covers
// every mode.
enum class Mode { Or, Xor, XorMono };

class ColorTest : public DriverTest {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running on a display that did not open.
  void SetUp() override { ASSERT_EQ(Open().status, 0); }
  void Select(Mode m) {
    Call(m == Mode::Or    ? Slot::SetOrMode
         : m == Mode::Xor ? Slot::SetXorMode
                          : Slot::SetXorMonoMode);
  }
  // Draws pixel (x, 0) through the driver's plot on a pixel that holds `old`.
  uint8_t Draw(uint8_t old, int x = 3) {
    // The old colour is put straight into display memory, past the write mode, so that only
    // PlotPixel's write is under test.
    adapter().SetPixel(x, 0, old);
    PlotPixel(x, 0);
    return Pixel(x, 0);
  }
};

// Reference: the plane mask with colours 7 and 8 exchanged.
uint8_t MaskOf(int c) { return c == 7 ? 8 : c == 8 ? 7 : static_cast<uint8_t>(c); }

TEST_F(ColorTest, EveryColourUnderEveryModeOnSeveralBackgrounds) {
  for (Mode m : {Mode::Or, Mode::Xor, Mode::XorMono}) {
    for (int c = 0; c < 16; ++c) {
      for (uint8_t old : {0, 5, 10, 15}) {
        // The mode is chosen before the colour because SetColor works out the plane mask under the
        // current mode; the other way round, a mask from the previous mode could remain.
        Select(m);
        Call(Slot::SetColor, c);
        const uint8_t mask = m == Mode::XorMono ? (c == 0 ? 0 : 15) : MaskOf(c);
        // For example, colour 7 has mask 8, so XOR on 5 gives 13; colour 8 has mask 7, so OR on 10
        // gives 15.
        const uint8_t want = m == Mode::Or ? (old | mask) : (old ^ mask);
        EXPECT_EQ(Draw(old), want) << "mode " << int(m) << " colour " << c << " on " << int(old);
        // The neighbour in the same byte never changes.
        EXPECT_EQ(Pixel(2, 0), 0);
      }
    }
  }
}

TEST_F(ColorTest, SevenAndEightAreExchanged) {
  Call(Slot::SetColor, 7);
  EXPECT_EQ(DisplayVars().PlaneMask, 0x08);
  EXPECT_EQ(Draw(0), 8);
  Call(Slot::SetColor, 8);
  EXPECT_EQ(DisplayVars().PlaneMask, 0x07);
  EXPECT_EQ(Draw(0), 7);
}

TEST_F(ColorTest, OutOfRangeColourIsIgnoredAndOnlyTheLowByteCounts) {
  Call(Slot::SetColor, 6);
  Call(Slot::SetColor, 16);
  Call(Slot::SetColor, 255);
  EXPECT_EQ(Call(Slot::GetColor).ax & 0xFF, 6);
  // 259 is 103h; its low byte is 3, which is in range, so it is taken.
  Call(Slot::SetColor, 259);
  EXPECT_EQ(Call(Slot::GetColor).ax & 0xFF, 3);
}

TEST_F(ColorTest, OrThenOrCombinesAndXorTwiceRestores) {
  Call(Slot::SetColor, 1);
  Draw(0);
  Call(Slot::SetColor, 2);
  // Plots directly, as Draw would first reset the pixel and lose the 1 to be combined with 2.
  PlotPixel(3, 0);
  EXPECT_EQ(Pixel(3, 0), 3);
  Call(Slot::SetXorMode);
  Call(Slot::SetColor, 5);
  // 3 XOR 5 is 6, and 6 XOR 5 is 3 again.
  PlotPixel(3, 0);
  PlotPixel(3, 0);
  EXPECT_EQ(Pixel(3, 0), 3);
}

TEST_F(ColorTest, XorMonoKeepsColourUntilTheNextSetColor) {
  Call(Slot::SetColor, 4);
  Call(Slot::SetXorMonoMode);
  EXPECT_EQ(Call(Slot::GetColor).ax & 0xFF, 4);
  // Choosing the mode sets the mask to all planes at once, while the stored colour changes only at
  // the next SetColor.
  EXPECT_EQ(DisplayVars().PlaneMask, 0x0F);
  Call(Slot::SetColor, 4);
  EXPECT_EQ(Call(Slot::GetColor).ax & 0xFF, 15);
  Call(Slot::SetColor, 0);
  EXPECT_EQ(DrawVars().Color, 0);
  EXPECT_EQ(DisplayVars().PlaneMask, 0);
}

TEST_F(ColorTest, OrModeAfterXorMonoDrawsAllPlanesUntilSetColor) {
  Call(Slot::SetColor, 2);
  Call(Slot::SetXorMonoMode);
  Call(Slot::SetOrMode);
  // SetOrMode leaves the mask as it was, so colour 2 still draws as 15 until it is set again.
  EXPECT_EQ(Draw(0), 15);
  Call(Slot::SetColor, 2);
  EXPECT_EQ(Draw(0, 4), 2);
}

TEST_F(ColorTest, ModeEntriesTouchNoRegister) {
  // Opening the display may write ports itself, so the test compares with the count at this point,
  // not with zero.
  const uint64_t writes = adapter().Counters().portWrites;
  Call(Slot::SetColor, 3);
  Call(Slot::SetXorMode);
  Call(Slot::SetXorMonoMode);
  Call(Slot::SetOrMode);
  Call(Slot::GetColor);
  EXPECT_EQ(adapter().Counters().portWrites, writes);
}

}  // namespace
}  // namespace wd::test
