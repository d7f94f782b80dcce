// Pixel addressing, the two halves of display memory, the bank registers and the presets.
#include "display/addressing.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/display_state.h"
#include "display/registers.h"
#include "support/driver_fixture.h"

namespace wd::test {
namespace {

using machine::PortWrite;

class Addressing : public DriverTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(Open().status, 0);
    adapter().ClearTrace();
    adapter().EnableTrace(true);
  }
  const std::vector<PortWrite>& Trace() { return adapter().Trace(); }
};

TEST_F(Addressing, RowOffsetTableWrapsEvery512Rows) {
  EXPECT_EQ(kRowOffsetTable[0], 0);
  EXPECT_EQ(kRowOffsetTable[511], 0xFF80);
  EXPECT_EQ(kRowOffsetTable[512], 0);
  EXPECT_EQ(kRowOffsetTable[767], 0x7F80);
}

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
  if (c.bankBefore == kBankUpper) SelectUpperHalf();
  adapter().ClearTrace();
  EXPECT_EQ(AddressPixel(c.x, c.y), c.offset);
  EXPECT_EQ(DisplayVars().BankState, c.bankAfter);
  EXPECT_EQ(Trace(), c.writes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressPixelCases,
    ::testing::Values(
        AddressCase{kBankLower, 0, 511, 0xFF80, kBankLower, {}},
        AddressCase{kBankLower, 0, 512, 0x0000, kBankUpper, {{0x3CE, 16, 0x100A}}},
        AddressCase{kBankLower, 1023, 767, 0x7FFF, kBankUpper, {{0x3CE, 16, 0x100A}}},
        AddressCase{
            kBankUpper, 8, 300, 0x9601, kBankLower, {{0x3CE, 16, 0x000A}, {0x3CE, 16, 0x0009}}},
        AddressCase{kBankUpper, 5, 600, 0x2C00, kBankUpper, {}}));

struct GranuleCase {
  int x, y;
  uint16_t granule, offset;
};
class GranuleCases : public Addressing, public ::testing::WithParamInterface<GranuleCase> {};

TEST_P(GranuleCases, GranuleOffsetAndPR0B) {
  const GranuleCase c = GetParam();
  const uint8_t bank = DisplayVars().BankState;
  const GranuleAddress g = AddressPixelGranule(c.x, c.y);
  EXPECT_EQ(g.granule, c.granule);
  EXPECT_EQ(g.offset, c.offset);
  EXPECT_EQ(DisplayVars().BankState, bank);
  EXPECT_EQ(Trace(),
            (std::vector<PortWrite>{{0x3CE, 16, static_cast<uint16_t>(0x0A | (c.granule << 8))}}));
}
INSTANTIATE_TEST_SUITE_P(Cases, GranuleCases,
                         ::testing::Values(GranuleCase{0, 512, 0x10, 0},
                                           GranuleCase{1023, 767, 0x17, 0xFFF},
                                           GranuleCase{100, 0, 0, 0x0C},
                                           GranuleCase{1023, 511, 0x0F, 0xFFF}));

TEST_F(Addressing, UnsetStateProgramsTheBankEvenIfItHoldsTheValue) {
  SelectUpperHalf();
  DisplayVars().BankState = kBankUnset;
  adapter().ClearTrace();
  SelectUpperHalf();
  EXPECT_EQ(Trace(), (std::vector<PortWrite>{{0x3CE, 16, 0x100A}}));
  adapter().ClearTrace();
  SelectUpperHalf();
  EXPECT_TRUE(Trace().empty());
}

TEST_F(Addressing, UpperHalfWindowWrapsFromRow511ToRow512) {
  SelectUpperHalf();
  PresetDraw();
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
  EXPECT_EQ(Trace(), (std::vector<PortWrite>{
                         {0x3C4, 8, 0x02}, {0x3C5, 8, 0x06}, {0x3CE, 8, 0x03}, {0x3CF, 8, 0x10}}));
  EXPECT_EQ(adapter().PlaneByte(1, 0), 0x04);
  EXPECT_EQ(adapter().PlaneByte(2, 0), 0x04);
  EXPECT_EQ(adapter().PlaneByte(0, 0), 0x00);
  EXPECT_EQ(Pixel(5, 0), 6);
}

// The latched write keeps the neighbours: without the read, the latches would spill the last
// byte read into the mask's 0 bits.
TEST_F(Addressing, LatchedWriteKeepsNeighbouringPixels) {
  adapter().SetPixel(0, 3, 9);
  adapter().SetPixel(7, 3, 2);
  (void)pc().adapter.WindowRead(0x7000);  // unrelated latch contents
  PresetDraw();
  LatchedWrite(AddressPixel(3, 3), kPixelMask[3]);
  EXPECT_EQ(Pixel(0, 3), 9);
  EXPECT_EQ(Pixel(3, 3), 15);
  EXPECT_EQ(Pixel(7, 3), 2);
}

struct PresetCase {
  void (*preset)();
  std::vector<PortWrite> writes;
};

TEST_F(Addressing, PresetsWriteIndexAndValueInOrder) {
  DisplayVars().PlaneMask = 0x05;
  DisplayVars().RasterOp = 0x18;
  const PresetCase cases[] = {
      {&PresetDraw, {{0x3C4, 8, 0x02}, {0x3C5, 8, 0x05}, {0x3CE, 8, 0x03}, {0x3CF, 8, 0x18}}},
      {&PresetXor, {{0x3CE, 8, 0x03}, {0x3CF, 8, 0x18}}},
      {&PresetDefault, {{0x3CE, 8, 0x05}, {0x3CF, 8, 0x00}, {0x3CE, 8, 0x03}, {0x3CF, 8, 0x10}}},
      {&PresetLatchCopy, {{0x3CE, 8, 0x05}, {0x3CF, 8, 0x01}, {0x3C4, 8, 0x02}, {0x3C5, 8, 0x0F}}},
      {&EnableAllPlanes, {{0x3C4, 8, 0x02}, {0x3C5, 8, 0x0F}}},
      {&PresetErase,
       {{0x3CE, 8, 0x05}, {0x3CF, 8, 0x00}, {0x3CE, 8, 0x03}, {0x3CF, 8, 0x08}, {0x3C4, 8, 0x02}, {0x3C5, 8, 0x0F}}},
  };
  for (const PresetCase& c : cases) {
    adapter().ClearTrace();
    c.preset();
    EXPECT_EQ(Trace(), c.writes);
  }
}

TEST_F(Addressing, ResetBanksWritesPR0BThenPR0AUnconditionally) {
  ResetBanks();
  EXPECT_EQ(Trace(), (std::vector<PortWrite>{{0x3CE, 16, 0x000A}, {0x3CE, 16, 0x0009}}));
  EXPECT_EQ(DisplayVars().BankState, kBankLower);
}

}  // namespace
}  // namespace wd::test
