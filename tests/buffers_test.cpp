// The ScaleTable and CaptureBuffer blocks, their placement at the high end of free memory, the
// status byte, and CaptureRows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bad_input.h"
#include "support/driver_fixture.h"

namespace wd::test {
namespace {

// Free memory starts with the control block after the harness's two blocks.
constexpr uint16_t kFreeMcb = host::Harness::kFirstFreeMcb;

// What one AllocBuffers call stored through its two far pointers. EEh and CCCCh are the values
// placed there beforehand, so seeing them again means that nothing was written.
struct Alloc {
  uint8_t status;
  uint16_t capSeg;
};

// Fixture with a choice of where conventional memory ends, given as a segment. The derived
// fixtures lower it to leave an exact number of free paragraphs; A000h is the usual 640 KB.
class BuffersTest : public DriverTest {
 protected:
  explicit BuffersTest(uint16_t memoryTop = 0xA000)
      : DriverTest(machine::PcConfig{.memoryTop = memoryTop}) {}
  Alloc AllocBuffers(uint16_t maxScale) {
    const FarAddr capSeg = host().PlaceWords(std::vector<uint16_t>{0xCCCC});
    const FarAddr status = host().PlaceBytes(std::vector<uint8_t>{0xEE});
    // AX is 0 even when the allocation fails; the outcome is found only in the status byte.
    EXPECT_EQ(Call(Slot::AllocBuffers, capSeg, int{maxScale}, status).ax, 0);
    return {host().ReadByte(status), host().ReadWord(capSeg)};
  }
};

TEST_F(BuffersTest, MaxScaleOneAllocatesOnlyTheBufferAtTheHighEnd) {
  // XOR is chosen first so that the OR value checked below must come from AllocBuffers itself.
  Call(Slot::SetXorMode);
  const Alloc a = AllocBuffers(1);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(DrawVars().ScaleTableSeg, 0);
  EXPECT_EQ(DrawVars().ScaleTableFactor, 0xFFFF);
  // Largest block L = A000h - 1703h; spacer L - 402h; the buffer follows it.
  const uint16_t largest = 0xA000 - (kFreeMcb + 1);
  // 402h is the buffer's 400h paragraphs, its control block and one spare. With L = 88FDh the
  // spacer takes 84FBh, and the buffer starts at 1703h + 84FBh + 1 = 9BFFh.
  EXPECT_EQ(a.capSeg, kFreeMcb + 1 + (largest - 0x402) + 1);
  EXPECT_EQ(DisplayVars().CaptureBufferSeg, a.capSeg);
  EXPECT_EQ(DisplayVars().RasterOp, 0x10);  // OR mode selected
  // The spacer went back to DOS as one piece below the buffer.
  const auto chain = pc().dos.Chain();
  // Two harness blocks, the freed spacer, the buffer and a free remainder. The spare paragraph
  // holds the control block of that last one.
  ASSERT_EQ(chain.size(), 5u);
  EXPECT_EQ(chain[2],
            (machine::McbInfo{kFreeMcb, 0, static_cast<uint16_t>(largest - 0x402), false}));
  // 400h paragraphs are 16 KB, room for 128 rows of 128 bytes.
  EXPECT_EQ(chain[3].size, 0x400);
  EXPECT_EQ(chain[4].owner, 0);
  EXPECT_TRUE(pc().dos.ChainIntact());
  const host::CallResult r = Call(Slot::GetCaptureBuffer);
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(r.dx, a.capSeg);
}

TEST_F(BuffersTest, MaxScaleFourTableIsIdentityAndASecondCallKeepsBoth) {
  const Alloc a = AllocBuffers(4);
  EXPECT_EQ(a.status, 0);
  ASSERT_NE(DrawVars().ScaleTableSeg, 0);
  EXPECT_EQ(DrawVars().ScaleTableParagraphs, 513);
  // A paragraph holds eight words, so entry i is in segment + i / 8 at offset (i % 8) * 2: entry
  // 97 is 12 paragraphs in, at offset 2. The step of 97 is odd, so the samples reach each of the
  // eight word positions.
  for (uint32_t i = 0; i < 513 * 8; i += 97)
    EXPECT_EQ(pc().memory.Read16(static_cast<uint16_t>(DrawVars().ScaleTableSeg + (i >> 3)),
                                 static_cast<uint16_t>((i & 7) * 2)),
              i);
  // The table sits at the very high end; the buffer just below it.
  EXPECT_EQ(DrawVars().ScaleTableSeg + 513, 0x9FFF);
  // Two control blocks separate the buffer from the table: that of the empty remainder left after
  // the buffer, and the table's own.
  EXPECT_EQ(a.capSeg + 0x400 + 1, DrawVars().ScaleTableSeg - 1 - 0);
  const uint16_t table = DrawVars().ScaleTableSeg;
  // A table that exists is kept even when a larger scale is asked for: it stays at 513 paragraphs
  // instead of growing to the 1025 that scale 8 would take.
  const Alloc b = AllocBuffers(8);
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(b.capSeg, a.capSeg);
  EXPECT_EQ(DrawVars().ScaleTableSeg, table);
  EXPECT_EQ(DrawVars().ScaleTableParagraphs, 513);
}

TEST_F(BuffersTest, TableSizes) {
  // The size is 128 paragraphs per scale step plus one: 2 * 128 + 1 = 257 and 63 * 128 + 1 = 8065.
  // Zero and the values tested from 64 up get the size of scale 32, 4097.
  const struct {
    uint16_t maxScale, paragraphs;
  } cases[] = {{2, 257},   {16, 2049}, {31, 3969},  {32, 4097},
               {63, 8065}, {64, 4097}, {100, 4097}, {0, 4097}};
  for (const auto& c : cases) {
    // Needed before each case, because AllocBuffers keeps a table it already has and the size
    // would not change.
    Call(Slot::FreeBuffers);
    EXPECT_EQ(AllocBuffers(c.maxScale).status, 0);
    EXPECT_EQ(DrawVars().ScaleTableParagraphs, c.paragraphs) << c.maxScale;
  }
}

TEST_F(BuffersTest, FreeBuffersGivesBothBlocksBack) {
  AllocBuffers(4);
  Call(Slot::SetScale, 4);
  Call(Slot::FreeBuffers);
  EXPECT_EQ(DrawVars().ScaleTableSeg, 0);
  EXPECT_EQ(DrawVars().ScaleTableFactor, 0xFFFF);
  EXPECT_EQ(DisplayVars().CaptureBufferSeg, 0);
  // One block as large as at the start shows that the table, the buffer and the pieces around them
  // have joined up again.
  EXPECT_EQ(pc().dos.LargestFree(), 0xA000 - (kFreeMcb + 1));
  const host::CallResult r = Call(Slot::GetCaptureBuffer);
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(r.dx, 0);
}

// Too little free memory, or just enough: the free paragraphs above the harness's blocks, the
// largest scale asked for, and what comes of it. A refusal reports 8, writes no segment and gives
// every paragraph back; a placed buffer is reported; the chain stays whole.
struct LowMemoryCase {
  const char* name;
  uint16_t freeParagraphs, maxScale;
  uint8_t status;
  uint16_t placedAt;  // the buffer's segment, or 0 when refused
  // Whether XOR mode is selected first, and the raster operation after the call, or 0: any.
  bool xorFirst;
  uint8_t rasterOp;
};
const LowMemoryCase kLowMemoryCases[] = {
    // Enough for the buffer, not for a 16-scale table.
    {"TableRefusedReportsEightAndDoesNothingElse", 0x600, 16, 8, 0, true, 0x18},  // XOR kept
    // One short of the buffer and its two spare paragraphs.
    {"BufferRefusedReportsDosErrorAndWritesNoSegment", 0x401, 1, 8, 0, false, 0},
    // Exactly n + 2 paragraphs: the spacer is a zero-paragraph request, which DOS grants.
    {"ZeroParagraphSpacerStillPlacesTheBuffer", 0x402, 1, 0, kFreeMcb + 2, false, 0},
};

class BuffersLowMemory : public BuffersTest, public ::testing::WithParamInterface<LowMemoryCase> {
 protected:
  BuffersLowMemory() : BuffersTest(kFreeMcb + 1 + GetParam().freeParagraphs) {}
};

TEST_P(BuffersLowMemory, RefusesOrPlacesTheBuffer) {
  const LowMemoryCase& c = GetParam();
  if (c.xorFirst) Call(Slot::SetXorMode);
  const Alloc a = AllocBuffers(c.maxScale);
  EXPECT_EQ(a.status, c.status);
  if (c.placedAt == 0) {
    EXPECT_EQ(a.capSeg, 0xCCCC);
    EXPECT_EQ(DisplayVars().CaptureBufferSeg, 0);
    EXPECT_EQ(pc().dos.LargestFree(), c.freeParagraphs);
  } else {
    EXPECT_EQ(a.capSeg, c.placedAt);
    EXPECT_EQ(DisplayVars().CaptureBufferSeg, a.capSeg);
  }
  if (c.rasterOp != 0) EXPECT_EQ(DisplayVars().RasterOp, c.rasterOp);
  EXPECT_TRUE(pc().dos.ChainIntact());
}
INSTANTIATE_TEST_SUITE_P(Cases, BuffersLowMemory, ::testing::ValuesIn(kLowMemoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Fixture for CaptureRows. Open has to succeed and provide the buffer, since these tests don't
// call AllocBuffers. info_ receives three words: buffer offset, buffer segment and bytes per row.
class CaptureTest : public BuffersTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(Open().status, 0);
    info_ = host().Alloc(6);
  }
  std::vector<uint8_t> Buffer(uint32_t bytes) {
    return host().ReadBytes({DisplayVars().CaptureBufferSeg, 0}, bytes);
  }
  // Marks the whole 16 KB with one value, so bytes that a capture leaves alone can be told from
  // bytes it clears.
  void FillBuffer(uint8_t v) {
    for (uint32_t i = 0; i < 0x4000; ++i)
      pc().memory.Write8(machine::Linear(DisplayVars().CaptureBufferSeg, 0) + i, v);
  }
  FarAddr info_;
};

TEST_F(CaptureTest, RowFormatOneBitPerNonZeroPixel) {
  // Colour 8 is in plane 3 only, so a capture that looked at fewer than four planes would lose
  // this pixel.
  adapter().SetPixel(0, 5, 8);  // plane 3 only
  adapter().SetPixel(9, 5, 1);
  adapter().SetPixel(1023, 5, 15);
  adapter().SetPixel(3, 6, 2);
  Call(Slot::CaptureRows, 5, 2, info_);
  EXPECT_EQ(host().ReadWord(info_, 0), 0);
  EXPECT_EQ(host().ReadWord(info_, 2), DisplayVars().CaptureBufferSeg);
  EXPECT_EQ(host().ReadWord(info_, 4), 128);
  const auto b = Buffer(256);
  std::vector<uint8_t> want(256, 0);
  // The leftmost pixel is the top bit. Column 9 is byte 1, 80h >> 1 = 40h; column 1023 is the last
  // bit of byte 127; column 3 of the second row is byte 128, 80h >> 3 = 10h.
  want[0] = 0x80;
  want[1] = 0x40;
  want[127] = 0x01;
  want[128] = 0x10;
  EXPECT_EQ(b, want);
  // Left in write mode 0, OR, all planes, read map 0.
  EXPECT_EQ(adapter().GcRegister(0x05), 0);
  EXPECT_EQ(adapter().GcRegister(0x03), 0x10);
  EXPECT_EQ(adapter().SeqRegister(0x02), 0x0F);
  EXPECT_EQ(adapter().GcRegister(0x04), 0);
}

TEST_F(CaptureTest, RowsBelowTheScreenAreClearedNotRead) {
  FillBuffer(0x5A);
  // Row 700 + k has its only lit pixel in column k, so a row captured to the wrong place is
  // noticed. For k = 10 that is byte 1, 80h >> 2 = 20h.
  for (int y = 700; y < 768; ++y) adapter().SetPixel(y - 700, y, 3);
  Call(Slot::CaptureRows, 700, 100, info_);
  const auto b = Buffer(0x4000);
  for (int k = 0; k < 68; ++k) {
    for (int i = 0; i < 128; ++i) {
      const uint8_t want = i == k / 8 ? static_cast<uint8_t>(0x80 >> (k % 8)) : 0;
      ASSERT_EQ(b[k * 128 + i], want) << k << " " << i;
    }
  }
  // Rows 700..767 fill 68 buffer rows; the other 32 requested must be zero, and what follows the
  // 100 rows keeps its mark.
  for (int i = 68 * 128; i < 100 * 128; ++i) ASSERT_EQ(b[i], 0) << i;
  for (int i = 100 * 128; i < 0x4000; ++i) ASSERT_EQ(b[i], 0x5A) << i;
}

TEST_F(CaptureTest, CrossingRow512SwitchesToTheUpperHalfOnce) {
  for (int y = 500; y < 520; ++y) adapter().SetPixel(y, y, 4);
  adapter().ClearTrace();
  adapter().EnableTrace(true);
  Call(Slot::CaptureRows, 500, 20, info_);
  int bankWrites = 0;
  for (const auto& w : adapter().Trace())
    if (w.width == 16) {
      ++bankWrites;
      // Rows 500..511 need no selection because the lower half is already in place; the one bank
      // write is the switch at row 512.
      EXPECT_EQ(w.value, 0x100A);
    }
  EXPECT_EQ(bankWrites, 1);
  EXPECT_EQ(DisplayVars().BankState, kBankUpper);
  const auto b = Buffer(20 * 128);
  for (int k = 0; k < 20; ++k) {
    const int x = 500 + k;
    EXPECT_EQ(b[k * 128 + x / 8], 0x80 >> (x % 8)) << k;
  }
}

struct BoundCase {
  uint16_t firstRow, rowCount;
  uint32_t cleared;  // bytes set to 0 from the start
};
class CaptureBounds : public CaptureTest, public ::testing::WithParamInterface<BoundCase> {};

// Requests outside the contract stay inside the buffer.
TEST_P(CaptureBounds, NeverWritesPastTheBuffer) {
  // Row 767 is lit across its width and the other rows are dark, so FFh bytes show exactly where
  // the last screen row was stored. The guard is set up after the buffer and the screen are
  // prepared, leaving CaptureRows as the source of later changes.
  const BoundCase c = GetParam();
  FillBuffer(0x5A);
  for (int x = 0; x < 1024; ++x) adapter().SetPixel(x, 767, 1);
  const MemoryGuard guard(pc(), host());
  Call(Slot::CaptureRows, int{c.firstRow}, int{c.rowCount}, info_);
  const auto b = Buffer(0x4000);
  for (uint32_t i = 0; i < 0x4000; ++i) {
    // Buffer row i / 128 holds screen row firstRow + i / 128. From row 700 the lit row is buffer
    // row 67; from 900 or FFFFh there is none.
    const bool lastRow =
        c.firstRow <= 767 && uint32_t{c.firstRow} + (i / 128) == 767 && i < c.cleared;
    ASSERT_EQ(b[i], i < c.cleared ? (lastRow ? 0xFF : 0) : 0x5A) << i;
  }
  EXPECT_EQ(host().ReadWord(info_, 4), 128);
  const uint32_t bufStart = machine::Linear(DisplayVars().CaptureBufferSeg, 0);
  const uint32_t infoAt = machine::Linear(info_.seg, info_.off);
  guard.ExpectUnchangedOutside({{bufStart, bufStart + 0x4000}, {infoAt, infoAt + 6}});
}
// The count is cut to the 128 rows that fit, so 500 and FFFFh rows both end at 4000h bytes. A
// count of zero changes no buffer byte but still fills in the info block.
INSTANTIATE_TEST_SUITE_P(Cases, CaptureBounds,
                         ::testing::Values(BoundCase{0, 0, 0}, BoundCase{0, 500, 0x4000},
                                           BoundCase{900, 3, 384}, BoundCase{767, 0xFFFF, 0x4000},
                                           BoundCase{0xFFFF, 2, 256}, BoundCase{700, 128, 0x4000}));

TEST_F(CaptureTest, WithoutABufferNothingIsWritten) {
  Call(Slot::FreeBuffers);
  host().WriteBytes(info_, std::vector<uint8_t>{1, 2, 3, 4, 5, 6});
  // Without a buffer the info block keeps its old bytes, so a caller can't read success from it.
  Call(Slot::CaptureRows, 0, 10, info_);
  EXPECT_EQ(host().ReadBytes(info_, 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace wd::test
