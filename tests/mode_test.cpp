// OpenGraphics and CloseGraphics: BIOS calls, the WD90C00 set-up, the clear and the buffers.
#include <gtest/gtest.h>

#include <vector>

#include "driver/display_state.h"
#include "driver/draw_state.h"
#include "support/driver_fixture.h"
#include "support/port_trace.h"

namespace wd::test {
namespace {

class ModeTest : public DriverTest {
 protected:
  explicit ModeTest(const machine::PcConfig& c = {}) : DriverTest(c) {}
  std::vector<uint8_t> BiosFunctions() {
    std::vector<uint8_t> f;
    for (const auto& c : pc().bios.Calls()) f.push_back(c.function);
    return f;
  }
};

TEST_F(ModeTest, FirstOpenFromTextMode) {
  pc().bios.SetPage(1);
  adapter().FillMemory(0x12345678);
  Call(Slot::SetXorMode);
  Call(Slot::SetScale, 1);
  const OpenResult r = Open(1);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.capSeg, DisplayVars().CaptureBufferSeg);
  EXPECT_EQ(DrawVars().SavedVideoMode, 3);
  EXPECT_EQ(DrawVars().SavedVideoPage, 1);
  EXPECT_EQ(pc().bios.Mode(), 0x5D);
  EXPECT_EQ(BiosFunctions(), (std::vector<uint8_t>{0x0F, 0x00, 0x0F}));
  EXPECT_EQ(adapter().GcRegister(0x0F), 0x05);
  EXPECT_EQ(adapter().GcRegister(0x0B) & 0x08, 0x08);
  EXPECT_EQ(adapter().GcRegister(0x09), 0);
  EXPECT_EQ(adapter().GcRegister(0x0A), 0);
  EXPECT_EQ(DisplayVars().BankState, kBankLower);
  EXPECT_EQ(DrawVars().GraphicsOpen, 0xFF);
  EXPECT_EQ(DrawVars().Scale, 1);
  EXPECT_EQ(DisplayVars().RasterOp, 0x10);
  // Write mode 0, OR at rest.
  EXPECT_EQ(adapter().GcRegister(0x05), 0);
  EXPECT_EQ(adapter().GcRegister(0x03), 0x10);
  for (uint32_t a = 0; a < 0x18000; ++a) ASSERT_EQ(adapter().Cell(a), 0u) << a;
  for (uint32_t a = 0x18000; a < adapter().PlaneBytes(); ++a)
    ASSERT_EQ(adapter().Cell(a), 0x12345678u) << a;
}

TEST_F(ModeTest, ClearUsesWordWritesUnderAnd) {
  adapter().ResetCounters();
  Open(1);
  // 16,384 + 32,768 words of two byte writes each; before them, the second bank's probe writes
  // one byte three times and reads it twice.
  EXPECT_EQ(adapter().Counters().windowWrites, 2u * (0x4000 + 0x8000) + 3u);
  EXPECT_EQ(adapter().Counters().windowReads, 2u);
}

TEST_F(ModeTest, SecondOpenTouchesNeitherBiosNorScreen) {
  Open(1);
  adapter().SetPixel(10, 10, 7);
  pc().bios.ClearCalls();
  Call(Slot::SetXorMonoMode);
  const OpenResult r = Open(1);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(pc().bios.Calls().empty());
  EXPECT_EQ(Pixel(10, 10), 7);
  EXPECT_EQ(DisplayVars().RasterOp, 0x10);
  EXPECT_EQ(DisplayVars().ColorMap[5], 5);
}

TEST_F(ModeTest, CloseRestoresModePageAndCursorAndFreesBoth) {
  pc().bios.SetPage(2);
  Open(4);
  pc().bios.SetCursor(2, 7, 9);
  pc().bios.ClearCalls();
  Call(Slot::CloseGraphics);
  EXPECT_EQ(pc().bios.Mode(), 3);
  EXPECT_EQ(pc().bios.Page(), 2);
  EXPECT_EQ(pc().bios.Cursor(2), 0);
  EXPECT_EQ(BiosFunctions(), (std::vector<uint8_t>{0x00, 0x05, 0x02}));
  EXPECT_EQ(DrawVars().GraphicsOpen, 0);
  EXPECT_EQ(DrawVars().ScaleTableSeg, 0);
  EXPECT_EQ(DisplayVars().CaptureBufferSeg, 0);
  EXPECT_EQ(pc().dos.Chain().size(), 3u);  // host, image, one free block
}

TEST_F(ModeTest, CloseWithoutOpenOnlyFreesBuffers) {
  const FarAddr cap = host().Alloc(2), status = host().Alloc(1);
  Call(Slot::AllocBuffers, cap, 4, status);
  Call(Slot::CloseGraphics);
  EXPECT_TRUE(pc().bios.Calls().empty());
  EXPECT_EQ(DrawVars().ScaleTableSeg, 0);
  EXPECT_EQ(DisplayVars().CaptureBufferSeg, 0);
}

TEST_F(ModeTest, OpenAfterCloseSavesTheModeAnewAndClears) {
  Open(1);
  Call(Slot::CloseGraphics);
  machine::Regs r;
  r.ax = 0x0012;  // the host switched to another mode meanwhile
  pc().bios.Int10(r);
  adapter().SetPixel(1, 1, 5);
  pc().bios.ClearCalls();
  Open(1);
  EXPECT_EQ(DrawVars().SavedVideoMode, 0x12);
  EXPECT_EQ(Pixel(1, 1), 0);
  EXPECT_EQ(BiosFunctions(), (std::vector<uint8_t>{0x0F, 0x00, 0x0F}));
}

class ModeNoMemoryTest : public ModeTest {
 protected:
  // Free memory just too small for the capture buffer.
  ModeNoMemoryTest()
      : ModeTest(machine::PcConfig{.memoryTop = host::Harness::kFirstFreeMcb + 1 + 0x300}) {}
};

TEST_F(ModeNoMemoryTest, BufferRefusedLeavesModeSetAndScreenUncleared) {
  adapter().FillMemory(0x01010101);
  const OpenResult r = Open(1);
  EXPECT_EQ(r.status, 8);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(pc().bios.Mode(), 0x5D);
  EXPECT_EQ(DrawVars().GraphicsOpen, 0xFF);
  EXPECT_EQ(adapter().Cell(0), 0x01010101u);
  // A later open retries the buffer but not the mode set-up.
  pc().bios.ClearCalls();
  Open(1);
  EXPECT_TRUE(pc().bios.Calls().empty());
}

class ModeMissingTest : public ModeTest {
 protected:
  ModeMissingTest() : ModeTest(machine::PcConfig{.hasMode5D = false}) {}
};

// An adapter without the 1024 x 768 mode: the BIOS state is put back, graphics counts as not
// open, the screen is untouched, and the host learns it from *status = 10.
TEST_F(ModeMissingTest, ReportsStatusTenAndRestoresTheBiosState) {
  pc().bios.SetPage(1);
  adapter().FillMemory(0x0F0F0F0F);
  adapter().ClearTrace();
  adapter().EnableTrace(true);
  const OpenResult r = Open(1);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(DrawVars().GraphicsOpen, 0);
  EXPECT_EQ(pc().bios.Mode(), 3);
  EXPECT_EQ(pc().bios.Page(), 1);
  EXPECT_NE(DisplayVars().CaptureBufferSeg, 0);  // kept from AllocBuffers
  EXPECT_EQ(adapter().Cell(0), 0x0F0F0F0Fu);
  EXPECT_EQ(adapter().GcRegister(0x0F), 0);  // the WD90C00 was not unlocked
  for (const auto& w : adapter().Trace()) EXPECT_NE(w.value & 0xFF, 0x0F) << "PR5 written";
  // CloseGraphics then has no BIOS state to restore, and frees the buffers.
  pc().bios.ClearCalls();
  Call(Slot::CloseGraphics);
  EXPECT_TRUE(pc().bios.Calls().empty());
  EXPECT_EQ(DisplayVars().CaptureBufferSeg, 0);
}

// The second bank's probe on both boards: PR0B = 10h and PR0A = 08h, 5Ah and A5h written through
// window offset 0000h and read through 8000h, then 00h. Where the reads differ (one bank, as
// under DOSBox), PR1 is written back with bit 3 clear and the upper half is PR0A = 08h, rows
// 512..767 from window offset 8000h, until CloseGraphics. Either way the visible rows end 0 and
// the off-screen rows keep their bytes.
class ModeBoardTest : public ModeTest, public ::testing::WithParamInterface<bool> {
 protected:
  ModeBoardTest() : ModeTest(machine::PcConfig{.secondBank = GetParam()}) {}
};

TEST_P(ModeBoardTest, ProbeDecidesTheBanking) {
  const bool two = GetParam();
  adapter().FillMemory(0x12345678);
  adapter().ClearTrace();
  adapter().EnableTrace(true);
  ASSERT_EQ(Open(1).status, 0);
  const uint8_t pr1 = two ? 0x00 : 0x80;  // as read after unlocking
  std::vector<PortWrite> want = Join({
      GcWrite(machine::Gc::kPR5, 0x05),
      {{machine::Port::kGcIndex, 8, machine::Gc::kPR1},
       {machine::Port::kGcData, 8, static_cast<uint16_t>(pr1 | 0x08)},
       BankWrite(machine::Gc::kPR0B, 0x10),
       BankWrite(machine::Gc::kPR0A, 0x08)},
  });
  if (!two) want = Join({want, GcWrite(machine::Gc::kPR1, pr1)});
  want = Join({want,
               kResetBanksTrace,
               kPresetEraseTrace,
               {two ? kSelectUpperTrace : BankWrite(machine::Gc::kPR0A, 0x08)},
               kResetBanksTrace,
               kPresetDefaultTrace});
  const std::vector<PortWrite>& got = adapter().Trace();
  ASSERT_GE(got.size(), want.size());
  EXPECT_EQ(std::vector<PortWrite>(got.begin(), got.begin() + want.size()), want);
  EXPECT_EQ(DisplayVars().SingleBank, two ? 0 : kSingleBank);
  EXPECT_EQ(adapter().GcRegister(machine::Gc::kPR1) & 0x08, two ? 0x08 : 0x00);
  EXPECT_EQ(DisplayVars().BankState, kBankLower);
  for (uint32_t a = 0; a < 0x18000; ++a) ASSERT_EQ(adapter().Cell(a), 0u) << a;
  for (uint32_t a = 0x18000; a < adapter().PlaneBytes(); ++a)
    ASSERT_EQ(adapter().Cell(a), 0x12345678u) << a;
  Call(Slot::CloseGraphics);
  EXPECT_EQ(DisplayVars().SingleBank, 0);
}

INSTANTIATE_TEST_SUITE_P(Boards, ModeBoardTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "TwoBanks" : "OneBank"; });

}  // namespace
}  // namespace wd::test
