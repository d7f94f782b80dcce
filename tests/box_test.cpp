// EraseBox, FillBox and InvertBox: clamping to the clip window, reversed corners, the byte masks
// of each row, colours under OR and XOR, inversion undone by inversion, the single-column paths
// and the bank change at row 512.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "driver/display_state.h"
#include "driver/draw_state.h"
#include "support/driver_fixture.h"
#include "support/port_trace.h"
#include "support/reference_raster.h"

namespace wd::test {
namespace {

namespace Port = machine::Port;

using machine::PortWrite;

// Map Mask of each colour: colours 7 and 8 exchanged.
constexpr uint8_t kPlanes[16] = {0, 1, 2, 3, 4, 5, 6, 8, 7, 9, 10, 11, 12, 13, 14, 15};

// A fill's preset depends on colour and write mode: here the plane mask 0Fh of colour 15 and 10h,
// the OR operation that SetUp's state implies.
const std::vector<PortWrite> kPresetDraw15 = PresetDrawTrace(0x0F, 0x10);
// InvertBox enables the four planes itself after the XOR preset, so its trace is the same for each
// colour.
const std::vector<PortWrite> kXorAllPlanes = Join({kPresetXorTrace, kEnableAllPlanesTrace});
const std::vector<PortWrite>& kPresetErase = kPresetEraseTrace;
const std::vector<PortWrite>& kPresetDefault = kPresetDefaultTrace;
constexpr PortWrite kUpper = kSelectUpperTrace;

// RandomBoxesMatchThePerPixelReference picks entries with i % 3, so that divisor has to follow the
// length of this array.
const Slot kBoxSlots[] = {Slot::FillBox, Slot::InvertBox, Slot::EraseBox};

// Fixture whose clip window covers the whole 1024 x 768 screen with origin (0, 0), so host and
// screen coordinates coincide until a test changes them. Colour 15 makes FillBox touch the four
// planes, as InvertBox and EraseBox do.
class BoxTest : public DriverTest {
 protected:
  void SetUp() override {
    Open(2);
    Call(Slot::SetColor, 15);
    Call(Slot::SetClipWindow, 0, 0, 1023, 767);
    Call(Slot::SetOrigin, 0, 0);
    ClearScreen();
  }
  // Fills the screen with colour 15 for an erase and clears it otherwise, draws the box and
  // returns the pixels that changed.
  PixelSet Changed(Slot slot, int x0, int y0, int x1, int y1) {
    // An erase would leave no trace on a cleared screen, so it starts from colour 15, which is
    // ones in the four planes. The same value goes to Lit, which then reports the pixels that
    // differ from it.
    const uint8_t background = slot == Slot::EraseBox ? 15 : 0;
    adapter().FillMemory(background ? 0xFFFFFFFFu : 0u);
    Call(slot, x0, y0, x1, y1);
    return Lit(background);
  }
  // Runs draw with tracing on and returns a copy of the port writes it made. The trace is cleared
  // first, so writes from earlier calls don't mix in.
  template <class F>
  std::vector<PortWrite> Traced(F draw) {
    adapter().ClearTrace();
    adapter().EnableTrace(true);
    draw();
    adapter().EnableTrace(false);
    return adapter().Trace();
  }
  // Gives each pixel a pseudo-random colour from 0 to 15. The C++ standard fixes the mt19937
  // sequence, so a seed yields the same picture on each platform.
  void PatternBackground(uint32_t seed) {
    std::mt19937 rng(seed);
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x) adapter().SetPixel(x, y, static_cast<uint8_t>(rng() & 15));
  }
};

// Corners are not swapped into order: a box reversed in x, in y or in both is empty. The
// single-axis cases miss by one pixel, x 20 to 19 and y 31 to 30, so a limit that is off by one
// would show up.
TEST_F(BoxTest, ReversedCornersDrawNothing) {
  for (Slot slot : kBoxSlots) {
    EXPECT_EQ(Changed(slot, 20, 10, 19, 30), PixelSet{});
    EXPECT_EQ(Changed(slot, 10, 31, 20, 30), PixelSet{});
    EXPECT_EQ(Changed(slot, 20, 31, 10, 30), PixelSet{});
  }
}

TEST_F(BoxTest, ClampedToTheClipWindow) {
  struct Case {
    int x0, y0, x1, y1;
    bool drawn;
    int sx0, sy0, sx1, sy1;  // screen rectangle; window (100, 100)-(199, 199), origin (0, 0)
  };
  const Case cases[] = {
      {50, 120, 150, 130, true, 0, 20, 50, 30},        // beyond the left edge
      {150, 120, 260, 130, true, 50, 20, 99, 30},      // beyond the right edge
      {150, 50, 160, 130, true, 50, 0, 60, 30},        // beyond the top
      {150, 150, 160, 300, true, 50, 50, 60, 99},      // beyond the bottom
      {-5000, -5000, 5000, 5000, true, 0, 0, 99, 99},  // beyond every edge
      {199, 120, 250, 130, true, 99, 20, 99, 30},      // touches the last column only
      {0, 120, 100, 130, true, 0, 20, 0, 30},          // touches the first column only
      {120, 199, 130, 400, true, 20, 99, 30, 99},      // touches the last row only
      {120, 0, 130, 100, true, 20, 0, 30, 0},          // touches the first row only
      {200, 120, 300, 130, false, 0, 0, 0, 0},        {0, 120, 99, 130, false, 0, 0, 0, 0},
      {120, 0, 130, 99, false, 0, 0, 0, 0},           {120, 200, 130, 300, false, 0, 0, 0, 0},
  };
  // Host (100, 100) now lands on screen (0, 0). In the first case x 50..150 is clamped to 100..150
  // and becomes columns 0..50, while y 120..130 becomes rows 20..30.
  Call(Slot::SetClipWindow, 100, 100, 199, 199);
  for (Slot slot : kBoxSlots) {
    for (const Case& c : cases) {
      const PixelSet want = c.drawn ? RefBox(c.sx0, c.sy0, c.sx1, c.sy1) : PixelSet{};
      EXPECT_EQ(Changed(slot, c.x0, c.y0, c.x1, c.y1), want)
          << static_cast<int>(slot) << ": " << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
    }
  }
}

// Clamping comes before the origin is added: x 90..120 is cut to 100..120, which is 0..20 in the
// window and 700..720 on screen. Rows 150..160 become 50..60 and then 650..660.
TEST_F(BoxTest, OriginMovesTheBox) {
  Call(Slot::SetClipWindow, 100, 100, 199, 199);
  Call(Slot::SetOrigin, 700, 600);
  for (Slot slot : kBoxSlots)
    EXPECT_EQ(Changed(slot, 90, 150, 120, 160), RefBox(700, 650, 720, 660));
}

TEST_F(BoxTest, RowBytes) {
  struct Case {
    int x0, x1;
    std::vector<uint8_t> fill;  // plane bytes of each row from the byte of x0, fill and invert
    std::vector<uint8_t> erase;
  };
  // Bit 7 is the leftmost pixel of a byte. Columns 9..13 lie in byte 1 as bits 6..2, so 40h + 20h
  // + 10h + 08h + 04h = 7Ch, and an erase from ones leaves the complement 83h. Columns 7..16 take
  // the last bit of byte 0, the whole of byte 1 and the first bit of byte 2.
  const Case cases[] = {
      {9, 13, {0x7C}, {0x83}},
      {8, 15, {0xFF}, {0x00}},
      {7, 16, {0x01, 0xFF, 0x80}, {0xFE, 0x00, 0x7F}},
      {0, 1023, std::vector<uint8_t>(128, 0xFF), std::vector<uint8_t>(128, 0x00)},
  };
  for (const Case& c : cases) {
    for (Slot slot : kBoxSlots) {
      const bool erase = slot == Slot::EraseBox;
      adapter().FillMemory(erase ? 0xFFFFFFFFu : 0u);
      adapter().ResetCounters();
      Call(slot, c.x0, 10, c.x1, 12);
      const auto& want = erase ? c.erase : c.fill;
      // Three rows are drawn, each byte with one read and one write. The read loads the VGA
      // latches, from which the write takes the bits outside its mask, so the two counts must
      // match.
      EXPECT_EQ(adapter().Counters().windowWrites, 3 * want.size()) << c.x0;
      EXPECT_EQ(adapter().Counters().windowReads, 3 * want.size()) << c.x0;
      for (int y = 10; y <= 12; ++y)
        for (size_t i = 0; i < want.size(); ++i)
          for (int plane = 0; plane < 4; ++plane)
            ASSERT_EQ(adapter().PlaneByte(plane, y * 128 + c.x0 / 8 + i), want[i])
                << static_cast<int>(slot) << " " << c.x0 << " row " << y << " byte " << i;
    }
  }
}

// Every start alignment and width of the first three bytes, one latched write per byte and row:
// the edge masks change the box's pixels and keep their neighbours.
TEST_F(BoxTest, RowsAtEveryAlignment) {
  PatternBackground(3);
  for (Slot slot : kBoxSlots) {
    for (int x0 = 0; x0 < 16; ++x0) {
      // The widest box ends at column 15 + 25 = 40, so the 48 columns that are refreshed and
      // checked include neighbours on its right.
      for (int x1 = x0; x1 < x0 + 26; ++x1) {
        // Repaints rows 9 to 12 before each box, as the previous one changed them. The colour is a
        // function of x and y, so the check below can recompute it without a saved copy. Rows 9
        // and 12 lie just outside the box.
        for (int y = 9; y <= 12; ++y)
          for (int x = 0; x < 48; ++x) adapter().SetPixel(x, y, static_cast<uint8_t>((x ^ y) & 15));
        adapter().ResetCounters();
        Call(slot, x0, 10, x1, 11);
        // Counts the bytes touched, not the pixels divided by 8: columns 7..8 are two pixels in
        // two bytes, 8/8 - 7/8 + 1 = 2.
        const uint64_t bytes = x1 / 8 - x0 / 8 + 1;
        ASSERT_EQ(adapter().Counters().windowWrites, 2 * bytes) << x0 << ".." << x1;
        for (int y = 9; y <= 12; ++y) {
          for (int x = 0; x < 48; ++x) {
            const uint8_t v = static_cast<uint8_t>((x ^ y) & 15);
            const bool inside = x >= x0 && x <= x1 && y >= 10 && y <= 11;
            const uint8_t want = !inside                   ? v
                                 : slot == Slot::EraseBox  ? 0
                                 : slot == Slot::InvertBox ? v ^ 15
                                                           : 15;
            ASSERT_EQ(Pixel(x, y), want)
                << static_cast<int>(slot) << " " << x0 << ".." << x1 << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

// Every colour under OR and XOR on a background of every colour; the box's neighbours keep
// theirs. EraseBox and InvertBox ignore colour and mode.
TEST_F(BoxTest, ColoursAndModes) {
  PatternBackground(5);
  const std::vector<uint8_t> background = Screen();
  for (bool xorMode : {false, true}) {
    for (int c = 0; c < 16; ++c) {
      for (Slot slot : kBoxSlots) {
        // Restores the box and a margin of three columns and two rows from the snapshot, so each
        // combination starts from the same pixels and damage to a neighbour is not carried into
        // the next one.
        for (int y = 28; y <= 42; ++y)
          for (int x = 14; x <= 56; ++x) adapter().SetPixel(x, y, background[y * 1024 + x]);
        Call(xorMode ? Slot::SetXorMode : Slot::SetOrMode);
        Call(Slot::SetColor, c);
        Call(slot, 17, 30, 53, 40);
        for (int y = 28; y <= 42; ++y) {
          for (int x = 14; x <= 56; ++x) {
            const uint8_t v = background[y * 1024 + x];
            uint8_t want = v;
            if (x >= 17 && x <= 53 && y >= 30 && y <= 40) {
              // The expected value goes through kPlanes, as the plane mask differs from the colour
              // number for 7 and 8. Colour 7 over a pixel of 1 gives 1 | 8 = 9 under OR, and
              // colour 8 gives 1 ^ 7 = 6 under XOR.
              if (slot == Slot::FillBox) want = xorMode ? v ^ kPlanes[c] : v | kPlanes[c];
              if (slot == Slot::InvertBox) want = v ^ 15;
              if (slot == Slot::EraseBox) want = 0;
            }
            ASSERT_EQ(Pixel(x, y), want) << "entry " << static_cast<int>(slot) << " colour " << c
                                         << (xorMode ? " xor" : " or") << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

TEST_F(BoxTest, InversionUndoesItself) {
  PatternBackground(8);
  const std::vector<uint8_t> before = Screen();
  Call(Slot::InvertBox, 100, 100, 300, 200);
  EXPECT_EQ(Pixel(100, 100), before[100 * 1024 + 100] ^ 15);
  // Overlaps the first box in columns 250..300 and rows 150..200, so (260, 160) is inverted twice
  // and has its old colour back. XOR does not depend on order, so repeating both boxes in the same
  // sequence restores the rest.
  Call(Slot::InvertBox, 250, 150, 400, 600);
  EXPECT_EQ(Pixel(260, 160), before[160 * 1024 + 260]);  // covered twice
  Call(Slot::InvertBox, 100, 100, 300, 200);
  Call(Slot::InvertBox, 250, 150, 400, 600);
  EXPECT_EQ(Screen(), before);

  ClearScreen();
  Call(Slot::InvertBox, 0, 0, 3, 3);
  EXPECT_EQ(Pixel(2, 2), 15);
  // Inverting flips the four plane bits: 5 is 0101 and becomes 1010, which is 10.
  adapter().SetPixel(10, 10, 5);
  Call(Slot::InvertBox, 10, 10, 10, 10);
  EXPECT_EQ(Pixel(10, 10), 10);
}

TEST_F(BoxTest, XorFillTwiceRestoresTheScreen) {
  PatternBackground(9);
  const std::vector<uint8_t> before = Screen();
  Call(Slot::SetXorMode);
  Call(Slot::SetColor, 9);
  // The box has partial bytes at both edges and crosses row 512, so the second fill must hit the
  // same pixels through the same masks in both banks. For each pixel v ^ 9 ^ 9 = v.
  Call(Slot::FillBox, 3, 490, 700, 530);
  Call(Slot::FillBox, 3, 490, 700, 530);
  EXPECT_EQ(Screen(), before);
}

TEST_F(BoxTest, RandomBoxesMatchThePerPixelReference) {
  std::mt19937 rng(21);
  std::uniform_int_distribution<int> rx(0, 1023), ry(0, 767);
  for (int i = 0; i < 60; ++i) {
    int x0 = rx(rng), x1 = rx(rng), y0 = ry(rng), y1 = ry(rng);
    // Puts the corners in order, since a reversed box draws nothing and would fail the comparison
    // below.
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    const Slot slot = kBoxSlots[i % 3];
    const uint8_t background = slot == Slot::EraseBox ? 15 : 0;
    adapter().FillMemory(background ? 0xFFFFFFFFu : 0u);
    Call(slot, x0, y0, x1, y1);
    const std::vector<uint8_t> screen = Screen();
    for (int y = 0; y < 768; ++y) {
      for (int x = 0; x < 1024; ++x) {
        const bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
        // Inside the box an erase turns 15 into 0, while a fill with colour 15 and an inversion
        // turn 0 into 15; 15 - background covers the three.
        ASSERT_EQ(screen[y * 1024 + x], inside ? 15 - background : background)
            << static_cast<int>(slot) << ": " << x0 << "," << y0 << " - " << x1 << "," << y1
            << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(BoxTest, OnePixelBoxes) {
  for (Slot slot : kBoxSlots) {
    // Column 517 is bit 2 of byte 64, mask 04h. The parentheses around PixelSet keep the macro
    // from splitting its braces at the comma.
    EXPECT_EQ(Changed(slot, 517, 300, 517, 300), (PixelSet{{517, 300}}));
    EXPECT_EQ(Changed(slot, 0, 767, 0, 767), (PixelSet{{0, 767}}));
  }
}

// A one-column box writes one byte per row with one mask; with Scale 2 two host columns can
// make one screen column.
TEST_F(BoxTest, SingleColumnPath) {
  // Host columns 10 and 11 both divide to 5, and the origin adds 3 in screen units, giving column
  // 8. Rows 900..1099 become 450..549, hence 100 writes. The path is therefore chosen by the width
  // on screen, not by the host width.
  Call(Slot::SetScale, 2);
  Call(Slot::SetClipWindow, 0, 0, 2047, 1535);
  Call(Slot::SetOrigin, 3, 0);
  for (Slot slot : kBoxSlots) {
    adapter().ResetCounters();
    EXPECT_EQ(Changed(slot, 10, 900, 11, 1099), RefBox(8, 450, 8, 549)) << static_cast<int>(slot);
    EXPECT_EQ(adapter().Counters().windowWrites, 100u);
  }
}

TEST_F(BoxTest, BankChangesOnceAcrossRow512) {
  struct Case {
    Slot slot;
    int x0, x1;
    std::vector<PortWrite> trace;
  };
  // Each entry runs with a wide box and with a one-column box, and both paths must give the same
  // port writes. FillBox leaves its preset in the registers; the other two finish by writing the
  // default preset.
  const Case cases[] = {
      {Slot::FillBox, 5, 40, Join({kPresetDraw15, {kUpper}})},
      {Slot::FillBox, 5, 5, Join({kPresetDraw15, {kUpper}})},
      {Slot::InvertBox, 5, 40, Join({kXorAllPlanes, {kUpper}, kPresetDefault})},
      {Slot::InvertBox, 5, 5, Join({kXorAllPlanes, {kUpper}, kPresetDefault})},
      {Slot::EraseBox, 5, 40, Join({kPresetErase, {kUpper}, kPresetDefault})},
      {Slot::EraseBox, 5, 5, Join({kPresetErase, {kUpper}, kPresetDefault})},
  };
  for (const Case& c : cases) {
    // With the lower half already selected, row 500 needs no bank write and the switch at row 512
    // is the only one traced. The pixel drawn here is wiped by FillMemory below, before Lit is
    // read.
    Call(Slot::FillBox, 0, 0, 0, 0);  // select the lower half
    const bool erase = c.slot == Slot::EraseBox;
    adapter().FillMemory(erase ? 0xFFFFFFFFu : 0u);
    adapter().ResetCounters();
    const auto t = Traced([&] { Call(c.slot, c.x0, 500, c.x1, 520); });
    EXPECT_EQ(t, c.trace) << static_cast<int>(c.slot) << " " << c.x0;
    EXPECT_EQ(Lit(erase ? 15 : 0), RefBox(c.x0, 500, c.x1, 520));
    EXPECT_EQ(DisplayVars().BankState, kBankUpper);
  }
}

TEST_F(BoxTest, NoBankChangeWithinOneHalf) {
  for (Slot slot : kBoxSlots) {
    Call(Slot::FillBox, 0, 700, 0, 700);  // select the upper half
    // Row 511 is the last of the lower half, so a box ending there must not switch to the upper
    // one.
    auto t = Traced([&] { Call(slot, 3, 256, 900, 511); });
    int bankWrites = 0;
    // Bank selections are the 16-bit port writes in these traces. Choosing the lower half takes
    // two of them, the upper half one, so the expected count of 2 is a single selection.
    for (const PortWrite& w : t) bankWrites += w.width == 16;
    EXPECT_EQ(bankWrites, 2) << "one selection of the lower half, at the top row";
    EXPECT_EQ(t.size(), slot == Slot::FillBox ? 6u : slot == Slot::InvertBox ? 10u : 12u);
    t = Traced([&] { Call(slot, 3, 512, 900, 767); });
    EXPECT_EQ(std::count(t.begin(), t.end(), kUpper), 1);
    // The previous box left the upper half selected, so this one must not select it again.
    t = Traced([&] { Call(slot, 3, 600, 900, 767); });
    EXPECT_EQ(std::count(t.begin(), t.end(), kUpper), 0);
  }
}

TEST_F(BoxTest, RegistersLeftAndPositionKept) {
  Call(Slot::SetXorMode);
  Call(Slot::SetColor, 6);
  Call(Slot::MoveTo, 12, 34);
  Call(Slot::FillBox, 10, 10, 40, 40);
  // A fill leaves its own state behind: plane mask 06h for colour 6 and 18h for XOR. InvertBox and
  // EraseBox instead end with write mode 0, OR and the four planes, even though XOR mode is still
  // chosen.
  EXPECT_EQ(adapter().SeqRegister(0x02), 0x06);
  EXPECT_EQ(adapter().GcRegister(0x03), 0x18);
  for (Slot slot : {Slot::InvertBox, Slot::EraseBox}) {
    Call(slot, 10, 10, 40, 40);
    EXPECT_EQ(adapter().GcRegister(0x05), 0x00);
    EXPECT_EQ(adapter().GcRegister(0x03), 0x10);
    EXPECT_EQ(adapter().SeqRegister(0x02), 0x0F);
  }
  EXPECT_EQ(DrawVars().CurX, 12);
  EXPECT_EQ(DrawVars().CurY, 34);
}

}  // namespace
}  // namespace wd::test
