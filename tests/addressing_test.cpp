// Pixel addressing, the two halves of display memory, the bank registers and the presets.
#include "display/addressing.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/registers.h"
#include "driver/display_state.h"
#include "support/driver_fixture.h"
#include "support/port_trace.h"

namespace wd::test {
namespace {

using machine::PortWrite;

class Addressing : public DriverTest {
 protected:
  // The trace is emptied and switched on only after Open, so a test sees none of the port writes
  // made while opening. If Open fails, the fatal assertion keeps the test body from running.
  void SetUp() override {
    ASSERT_EQ(Open().status, 0);
    adapter().ClearTrace();
    adapter().EnableTrace(true);
  }
  // The reference follows the adapter's live trace, so its contents change with each ClearTrace
  // and each traced port write.
  const std::vector<PortWrite>& Trace() { return adapter().Trace(); }
};

// The expected offset is the low 16 bits of y * 128 + x / 8, and the bank state supplies the
// missing 17th bit.
struct AddressCase {
  uint8_t bankBefore;
  int x, y;
  uint16_t offset;
  uint8_t bankAfter;
  std::vector<PortWrite> writes;
};

class AddressPixelCases : public Addressing, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(AddressPixelCases, OffsetBankAndRegisterWrites) {
  const AddressCase c = GetParam();
  // Cases that start in the lower half need no call, because Open leaves that half selected. The
  // trace is cleared afterwards so that this selection is not counted among the expected writes.
  if (c.bankBefore == kBankUpper) SelectUpperHalf();
  adapter().ClearTrace();
  EXPECT_EQ(AddressPixel(c.x, c.y).Offset(), c.offset);
  EXPECT_EQ(DisplayVars().BankState, c.bankAfter);
  EXPECT_EQ(Trace(), c.writes);
}

// Row 511 starts at FF80h, the last row that fits in 16 bits; row 512 starts at 10000h, which
// leaves offset 0 in the upper half. Pixel (8, 300) is 300 * 128 + 1 = 9601h. Writes are expected
// only where the half changes.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressPixelCases,
    ::testing::Values(AddressCase{kBankLower, 0, 511, 0xFF80, kBankLower, {}},
                      AddressCase{kBankLower, 0, 512, 0x0000, kBankUpper, {kSelectUpperTrace}},
                      AddressCase{kBankLower, 1023, 767, 0x7FFF, kBankUpper, {kSelectUpperTrace}},
                      AddressCase{kBankUpper,
                                  8,
                                  300,
                                  0x9601,
                                  kBankLower,
                                  {BankWrite(machine::Gc::kPR0B, 0x00),
                                   BankWrite(machine::Gc::kPR0A, 0x00)}},
                      AddressCase{kBankUpper, 5, 600, 0x2C00, kBankUpper, {}}));

// A granule is 4 KB of display memory: byte 17FFFh, the last of row 767, is granule 17h with
// offset FFFh.
struct GranuleCase {
  int x, y;
  uint16_t granule, offset;
};
class GranuleCases : public Addressing, public ::testing::WithParamInterface<GranuleCase> {};

TEST_P(GranuleCases, GranuleOffsetAndPR0B) {
  const GranuleCase c = GetParam();
  // Granule addressing reprograms PR0B but leaves BankState alone, so the state no longer
  // describes the register afterwards. The case with granule 0 shows that PR0B is written even
  // when its value is 0.
  const uint8_t bank = DisplayVars().BankState;
  const GranulePos g = AddressPixelGranule(c.x, c.y);
  EXPECT_EQ(g.Granule(), c.granule);
  EXPECT_EQ(g.Offset(), c.offset);
  EXPECT_EQ(DisplayVars().BankState, bank);
  EXPECT_EQ(
      Trace(),
      (std::vector<PortWrite>{BankWrite(machine::Gc::kPR0B, static_cast<uint8_t>(c.granule))}));
}
INSTANTIATE_TEST_SUITE_P(Cases, GranuleCases,
                         ::testing::Values(GranuleCase{0, 512, 0x10, 0},
                                           GranuleCase{1023, 767, 0x17, 0xFFF},
                                           GranuleCase{100, 0, 0, 0x0C},
                                           GranuleCase{1023, 511, 0x0F, 0xFFF}));

// A row step selects the half only where it crosses between row 511 and row 512.
struct StepCase {
  int x, y;
  bool up;
  uint16_t offset;
  uint8_t bankAfter;
  std::vector<PortWrite> writes;
};
class RowSteps : public Addressing, public ::testing::WithParamInterface<StepCase> {};

TEST_P(RowSteps, OffsetBankAndRegisterWrites) {
  const StepCase c = GetParam();
  // Addressing the start pixel may itself select a half, so the trace is cleared after it and
  // holds only what the step writes.
  WindowPos at = AddressPixel(c.x, c.y);
  adapter().ClearTrace();
  if (c.up) {
    at.Up();
  } else {
    at.Down();
  }
  EXPECT_EQ(at.Offset(), c.offset);
  EXPECT_EQ(DisplayVars().BankState, c.bankAfter);
  EXPECT_EQ(Trace(), c.writes);
}

// The crossing shows as a carry or borrow in the 16-bit offset: FF82h + 80h wraps to 0002h going
// down, and 0002h - 80h wraps to FF82h going up. From row 513, 0082h - 80h gives 0002h without a
// borrow, so no register is written.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowSteps,
    ::testing::Values(StepCase{16, 511, false, 0x0002, kBankUpper, {kSelectUpperTrace}},
                      StepCase{16, 510, false, 0xFF82, kBankLower, {}},
                      StepCase{16, 600, false, 0x2C82, kBankUpper, {}},
                      StepCase{16,
                               512,
                               true,
                               0xFF82,
                               kBankLower,
                               {BankWrite(machine::Gc::kPR0B, 0x00),
                                BankWrite(machine::Gc::kPR0A, 0x00)}},
                      StepCase{16, 513, true, 0x0002, kBankUpper, {}},
                      StepCase{16, 300, true, 0x9582, kBankLower, {}}));

// A column run writes every row once and selects the upper half once, where it crosses; the
// position stays on the last row written.
TEST_F(Addressing, ColumnRunSelectsTheUpperHalfOnceAtTheCrossing) {
  struct Case {
    int y0, y1;
    size_t bankWrites;
  };
  for (const Case c : {Case{500, 520, 1}, Case{500, 511, 0}, Case{512, 767, 0}, Case{0, 511, 0},
                       Case{511, 512, 1}, Case{9, 9, 0}}) {
    // The previous case may have ended in the upper half, so the banks are reset before each case.
    // PresetDraw comes after the clear so that the column is drawn with the drawing registers.
    ClearScreen();
    ResetBanks();
    PresetDraw();
    // For the run 512 to 767 this call already selects the upper half, and the trace is cleared
    // next, which is why that case expects no bank write.
    WindowPos at = AddressPixel(9, c.y0);
    adapter().ClearTrace();
    // The row count includes both ends, so 500 to 520 is 21 rows: 12 in the lower half and 9 in
    // the upper.
    at.LatchedColumn(static_cast<uint16_t>(c.y1 - c.y0 + 1), kPixelMask[9 & 7]);
    EXPECT_EQ(Trace().size(), c.bankWrites) << c.y0 << ".." << c.y1;
    EXPECT_EQ(at.Offset(), kRowOffsetTable[c.y1] + 1) << c.y0 << ".." << c.y1;
    for (int y = 0; y < 768; ++y) {
      const bool inRun = y >= c.y0 && y <= c.y1;
      ASSERT_EQ(Pixel(9, y), inRun ? 15 : 0) << "row " << y << " of " << c.y0 << ".." << c.y1;
      // Pixel 8 shares its display byte with pixel 9, so it would show a mask that was too wide.
      ASSERT_EQ(Pixel(8, y), 0) << "row " << y;
    }
  }
}

// Through PR0B alone, a row step that reaches window offset 8000h moves the granule on by eight
// and comes back to the same display byte at the offset 8000h lower.
TEST_F(Addressing, GranuleRowStepMovesPR0BOnAtHalfTheWindow) {
  GranulePos at = AddressPixelGranule(8, 255);  // display byte 7F81h: granule 7, offset F81h
  adapter().ClearTrace();
  // Each step adds 80h to the offset, so 224 steps bring F81h to 7F81h, still below 8000h. The
  // next would give 8001h, which becomes 0001h with the granule raised from 7 to 0Fh.
  for (int r = 0; r < 224; ++r) at.Down();
  EXPECT_EQ(at.Granule(), 7);
  EXPECT_EQ(at.Offset(), 0x7F81);
  EXPECT_TRUE(Trace().empty());
  at.Down();
  EXPECT_EQ(at.Granule(), 0x0F);
  EXPECT_EQ(at.Offset(), 0x0001);
  EXPECT_EQ(Trace(), (std::vector<PortWrite>{BankWrite(machine::Gc::kPR0B, 0x0F)}));
  // Both sides are F001h: granule 0Fh at 4 KB each plus offset 1, and row 480 at 128 bytes each
  // plus 1.
  EXPECT_EQ(uint32_t{at.Granule()} * kGranuleBytes + at.Offset(), (255u + 225u) * kRowBytes + 1);
}

TEST_F(Addressing, UnsetStateProgramsTheBankEvenIfItHoldsTheValue) {
  SelectUpperHalf();
  // SelectUpperHalf compares with the remembered state and not with the register. The unset value
  // matches neither half, which forces the write; the call after that finds the state set and
  // writes nothing.
  DisplayVars().BankState = kBankUnset;
  adapter().ClearTrace();
  SelectUpperHalf();
  EXPECT_EQ(Trace(), (std::vector<PortWrite>{kSelectUpperTrace}));
  adapter().ClearTrace();
  SelectUpperHalf();
  EXPECT_TRUE(Trace().empty());
}

TEST_F(Addressing, UpperHalfWindowWrapsFromRow511ToRow512) {
  SelectUpperHalf();
  PresetDraw();
  // Raw window offsets are used because AddressPixel would select the lower half for row 511. Rows
  // 255 and 0 are checked because their bytes lie 32 KB and 64 KB below the two targets, where a
  // wrong bank would put the writes.
  LatchedWrite(0xFF80, 0x80);
  LatchedWrite(0x0000, 0x80);
  EXPECT_EQ(Pixel(0, 511), 15);
  EXPECT_EQ(Pixel(0, 512), 15);
  EXPECT_EQ(Pixel(0, 255), 0);
  EXPECT_EQ(Pixel(0, 0), 0);
}

TEST_F(Addressing, PlotPixelPresetsAndWritesTheMask) {
  Call(Slot::SetColor, 6);
  adapter().ClearTrace();
  PlotPixel(5, 0);
  // Colour 6 becomes the map mask for planes 1 and 2, and 10h selects the OR function. Pixel 5 is
  // bit 80h >> 5 = 04h of its byte.
  EXPECT_EQ(Trace(), PresetDrawTrace(0x06, 0x10));
  EXPECT_EQ(adapter().PlaneByte(1, 0), 0x04);
  EXPECT_EQ(adapter().PlaneByte(2, 0), 0x04);
  EXPECT_EQ(adapter().PlaneByte(0, 0), 0x00);
  EXPECT_EQ(Pixel(5, 0), 6);
}

// The latched write keeps the neighbours: without the read, the latches would spill the last
// byte read into the mask's 0 bits.
TEST_F(Addressing, LatchedWriteKeepsNeighbouringPixels) {
  // Pixels 0, 3 and 7 of the row share one display byte, so the write to pixel 3 passes over both
  // neighbours.
  adapter().SetPixel(0, 3, 9);
  adapter().SetPixel(7, 3, 2);
  (void)pc().adapter.WindowRead(0x7000);  // unrelated latch contents
  PresetDraw();
  LatchedWrite(AddressPixel(3, 3).Offset(), kPixelMask[3]);
  EXPECT_EQ(Pixel(0, 3), 9);
  EXPECT_EQ(Pixel(3, 3), 15);
  EXPECT_EQ(Pixel(7, 3), 2);
}

struct PresetCase {
  void (*preset)();
  std::vector<PortWrite> writes;
};

TEST_F(Addressing, PresetsWriteIndexAndValueInOrder) {
  // PresetDraw takes its map mask and function from these two variables, so they are set to
  // recognisable values; the other presets are compared with fixed traces.
  DisplayVars().PlaneMask = 0x05;
  DisplayVars().RasterOp = 0x18;
  const PresetCase cases[] = {
      {&PresetDraw, PresetDrawTrace(0x05, 0x18)}, {&PresetXor, kPresetXorTrace},
      {&PresetDefault, kPresetDefaultTrace},      {&PresetLatchCopy, kPresetLatchCopyTrace},
      {&EnableAllPlanes, kEnableAllPlanesTrace},  {&PresetErase, kPresetEraseTrace},
  };
  for (const PresetCase& c : cases) {
    adapter().ClearTrace();
    c.preset();
    EXPECT_EQ(Trace(), c.writes);
  }
}

TEST_F(Addressing, ResetBanksWritesPR0BThenPR0AUnconditionally) {
  // The lower half is already selected here, and both registers are still written, unlike a half
  // selection, which skips a state it already holds.
  ResetBanks();
  EXPECT_EQ(Trace(), (std::vector<PortWrite>{BankWrite(machine::Gc::kPR0B, 0x00),
                                             BankWrite(machine::Gc::kPR0A, 0x00)}));
  EXPECT_EQ(DisplayVars().BankState, kBankLower);
}

}  // namespace
}  // namespace wd::test
