// SaveRegion and RestoreRegion: round trips of random screen content through the region store,
// the store's layout, restore-once, the refused requests and a board without off-screen memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "driver/cursor_state.h"
#include "driver/display_state.h"
#include "driver/draw_state.h"
#include "machine/adapter.h"
#include "support/driver_fixture.h"
#include "support/port_trace.h"

namespace wd::test {
namespace {

namespace Port = machine::Port;

constexpr uint32_t kVisibleBytes = 768 * 128;
constexpr uint32_t kStore = 0x180E8;

std::vector<uint32_t> RandomCells(uint32_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> cells(count);
  for (uint32_t& c : cells) c = rng();
  return cells;
}

class RegionTest : public DriverTest {
 protected:
  explicit RegionTest(const machine::PcConfig& config = {}) : DriverTest(config) {}
  void SetUp() override { ASSERT_EQ(Open().status, 0); }

  void Load(const std::vector<uint32_t>& cells) {
    for (uint32_t a = 0; a < cells.size(); ++a) adapter().SetCell(a, cells[a]);
  }
  std::vector<uint32_t> Cells() const {
    std::vector<uint32_t> cells(pc_.adapter.PlaneBytes());
    for (uint32_t a = 0; a < cells.size(); ++a) cells[a] = pc_.adapter.Cell(a);
    return cells;
  }
  void ExpectAtRest() {
    EXPECT_EQ(adapter().GcRegister(machine::Gc::kGraphicsMode), 0x00);
    EXPECT_EQ(adapter().GcRegister(machine::Gc::kDataRotate), 0x10);
    EXPECT_EQ(adapter().SeqRegister(machine::Seq::kMapMask), 0x0F);
    EXPECT_EQ(adapter().GcRegister(machine::Gc::kPR0A), 0);
    EXPECT_EQ(adapter().GcRegister(machine::Gc::kPR0B), 0);
    EXPECT_EQ(DisplayVars().BankState, kBankLower);
  }
};

// The screen bytes a region covers: columns widened to whole bytes.
bool InRegion(uint32_t addr, int x1, int y1, int x2, int y2) {
  if (addr >= kVisibleBytes) return false;
  const int row = static_cast<int>(addr / 128);
  const int byte = static_cast<int>(addr % 128);
  return row >= y1 && row <= y2 && byte >= x1 / 8 && byte <= x2 / 8;
}

struct Rect {
  int x1, y1, x2, y2;
};

TEST_F(RegionTest, RoundTripRestoresTheRegionAndNothingElse) {
  const Rect cases[] = {
      {10, 20, 17, 29},      // 2 bytes (columns 8..23) by 10 rows
      {16, 0, 23, 0},        // one byte, one row
      {0, 200, 7, 500},      // reaches offset 8000h exactly at row 448
      {0, 100, 15, 699},     // re-based at rows 352 and 608
      {0, 0, 335, 767},      // full height, 42 bytes: both granule steps
      {3, 0, 1020, 253},     // full width, 254 rows: the whole store
      {3, 505, 1020, 520},   // across rows 511 and 512
      {500, 600, 700, 767},  // in the upper half
      {1016, 767, 1023, 767}, {1023, 0, 1023, 767},
  };
  uint32_t seed = 1;
  for (const Rect& r : cases) {
    SCOPED_TRACE(testing::Message() << r.x1 << "," << r.y1 << " - " << r.x2 << "," << r.y2);
    const std::vector<uint32_t> original = RandomCells(adapter().PlaneBytes(), seed++);
    Load(original);
    Call(Slot::SaveRegion, r.x1, r.y1, r.x2, r.y2);
    EXPECT_EQ(DrawVars().RegionSaved, 0xFF);
    ExpectAtRest();

    // The store holds the region's bytes of all four planes, row after row; the arrow's
    // save area before it and the memory after the used part are untouched.
    const std::vector<uint32_t> saved = Cells();
    uint32_t k = kStore;
    for (int y = r.y1; y <= r.y2; ++y)
      for (int b = r.x1 / 8; b <= r.x2 / 8; ++b) ASSERT_EQ(saved[k++], original[y * 128 + b]);
    for (uint32_t a = 0; a < saved.size(); ++a) {
      if (a < kStore || a >= k) {
        ASSERT_EQ(saved[a], original[a]) << std::hex << a;
      }
    }

    // Draw over the whole screen, then restore.
    std::vector<uint32_t> scribbled = saved;
    const std::vector<uint32_t> noise = RandomCells(kVisibleBytes, seed++);
    for (uint32_t a = 0; a < kVisibleBytes; ++a) scribbled[a] = noise[a];
    Load(scribbled);
    Call(Slot::RestoreRegion);
    EXPECT_EQ(DrawVars().RegionSaved, 0);
    ExpectAtRest();
    const std::vector<uint32_t> restored = Cells();
    for (uint32_t a = 0; a < restored.size(); ++a) {
      const uint32_t want = InRegion(a, r.x1, r.y1, r.x2, r.y2) ? original[a] : scribbled[a];
      ASSERT_EQ(restored[a], want) << std::hex << a;
    }
  }
}

// Rows 200..500 from granule 6, offset 400h: the offset reaches 8000h at row 448, where PR0B
// moves on to granule 0Eh; no bank changes after the last row.
TEST_F(RegionTest, RowWalkRegisterTrace) {
  using machine::PortWrite;
  std::vector<PortWrite> want =
      Join({kPresetLatchCopyTrace,
            {BankWrite(machine::Gc::kPR0B, 0x06), BankWrite(machine::Gc::kPR0A, 0x10),
             BankWrite(machine::Gc::kPR0B, 0x0E)},
            kPresetDefaultTrace,
            kResetBanksTrace});
  adapter().EnableTrace(true);
  adapter().ClearTrace();
  Call(Slot::SaveRegion, 0, 200, 7, 500);
  EXPECT_EQ(adapter().Trace(), want);
  EXPECT_EQ(CursorVars().Region.granule, 6);
  EXPECT_EQ(CursorVars().Region.offset, 0x400);
  EXPECT_EQ(CursorVars().Region.width, 1);
  EXPECT_EQ(CursorVars().Region.rows, 301);

  // Restoring: PR0B to the recorded granule, then PR0A, the same step, the same rest.
  adapter().ClearTrace();
  Call(Slot::RestoreRegion);
  EXPECT_EQ(adapter().Trace(), want);

  // Rows 0..255 of one byte end with the offset at exactly 8000h: no step is taken.
  adapter().ClearTrace();
  Call(Slot::SaveRegion, 0, 0, 7, 255);
  want = Join({kPresetLatchCopyTrace,
               {BankWrite(machine::Gc::kPR0B, 0x00), BankWrite(machine::Gc::kPR0A, 0x10)},
               kPresetDefaultTrace,
               kResetBanksTrace});
  EXPECT_EQ(adapter().Trace(), want);
}

TEST_F(RegionTest, RestoresOnceThenOnlyUnsetsTheBanks) {
  Load(RandomCells(adapter().PlaneBytes(), 40));
  Call(Slot::SaveRegion, 0, 0, 63, 9);
  Call(Slot::RestoreRegion);
  ClearScreen();
  adapter().EnableTrace(true);
  Call(Slot::RestoreRegion);
  EXPECT_TRUE(adapter().Trace().empty());
  EXPECT_EQ(DisplayVars().BankState, kBankUnset);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(Pixel(5, y), 0);

  // The next drawing still lands in the right half, whatever the adapter held.
  Call(Slot::SetClipWindow, 0, 0, 1023, 767);
  Call(Slot::SetColor, 9);
  const FarAddr list = host().PlaceWords(std::vector<uint16_t>{600, 600, 0, 5, 0, 0});
  Call(Slot::PlotPoints, 2, list);
  EXPECT_EQ(Pixel(600, 600), 9);
  EXPECT_EQ(Pixel(600, 605), 9);
  EXPECT_EQ(Pixel(600, 600 - 512), 0);
  EXPECT_EQ(Pixel(600, 605 - 256), 0);
}

TEST_F(RegionTest, NewSaveReplacesTheOld) {
  const std::vector<uint32_t> original = RandomCells(adapter().PlaneBytes(), 41);
  Load(original);
  Call(Slot::SaveRegion, 0, 0, 7, 0);
  Call(Slot::SaveRegion, 64, 10, 71, 10);
  for (uint32_t a = 0; a < kVisibleBytes; ++a) adapter().SetCell(a, 0);
  Call(Slot::RestoreRegion);
  EXPECT_EQ(adapter().Cell(0), 0u);
  EXPECT_EQ(adapter().Cell(10 * 128 + 8), original[10 * 128 + 8]);
}

// Off the screen, reversed, or larger than the store: nothing is copied, no register is
// written, and nothing stays saved, not even a region saved before.
TEST_F(RegionTest, RefusedRequestsCopyNothing) {
  const Rect cases[] = {
      {-1, 0, 7, 0},
      {0, -1, 7, 0},
      {0, 0, 1024, 0},
      {0, 0, 7, 768},
      {20, 0, 10, 0},
      {0, 20, 7, 10},
      {0, 0, 1023, 254},  // 255 full rows: 32,640 bytes
      {0, 0, 343, 767},   // 43 bytes x 768 rows = 33,024
      {-32768, -32768, 32767, 32767},
  };
  for (const Rect& r : cases) {
    SCOPED_TRACE(testing::Message() << r.x1 << "," << r.y1 << " - " << r.x2 << "," << r.y2);
    const std::vector<uint32_t> original = RandomCells(adapter().PlaneBytes(), 50);
    Load(original);
    Call(Slot::SaveRegion, 100, 100, 107, 100);
    ASSERT_EQ(DrawVars().RegionSaved, 0xFF);
    Load(original);
    adapter().EnableTrace(true);
    adapter().ClearTrace();
    Call(Slot::SaveRegion, r.x1, r.y1, r.x2, r.y2);
    EXPECT_TRUE(adapter().Trace().empty());
    EXPECT_EQ(DrawVars().RegionSaved, 0);
    EXPECT_EQ(Cells(), original);
    Call(Slot::RestoreRegion);
    EXPECT_TRUE(adapter().Trace().empty());
    EXPECT_EQ(Cells(), original);
    adapter().EnableTrace(false);
  }
}

// Before OpenGraphics and after CloseGraphics the chip's bank registers are locked and the store
// cannot be reached: nothing is saved or copied, and display memory stays as it was. A region
// saved before CloseGraphics is restored after the next OpenGraphics.
TEST_F(RegionTest, NothingOutsideTheGraphicsMode) {
  const std::vector<uint32_t> original = RandomCells(adapter().PlaneBytes(), 70);
  Load(original);
  Call(Slot::SaveRegion, 10, 20, 17, 29);
  ASSERT_EQ(DrawVars().RegionSaved, 0xFF);
  Call(Slot::CloseGraphics);
  const std::vector<uint32_t> closed = Cells();
  Call(Slot::RestoreRegion);
  EXPECT_EQ(DrawVars().RegionSaved, 0xFF);
  Call(Slot::SaveRegion, 0, 0, 1023, 200);
  EXPECT_EQ(DrawVars().RegionSaved, 0);
  Call(Slot::RestoreRegion);
  EXPECT_EQ(Cells(), closed);

  Open();
  Load(original);
  Call(Slot::SaveRegion, 10, 20, 17, 29);
  Call(Slot::CloseGraphics);
  Open();  // clears the screen; the store keeps its contents
  Call(Slot::RestoreRegion);
  const std::vector<uint32_t> restored = Cells();
  for (uint32_t a = 0; a < kVisibleBytes; ++a)
    ASSERT_EQ(restored[a], InRegion(a, 10, 20, 17, 29) ? original[a] : 0u) << std::hex << a;
}

// A board of 96 KB per plane: the stand-in drops the store's writes and reads FFh for it, so
// the saved region comes back as colour 15; every byte outside it stays as it was.
class SmallBoardRegionTest : public RegionTest {
 protected:
  SmallBoardRegionTest() : RegionTest(machine::PcConfig{.planeBytes = 96 * 1024}) {}
};

TEST_F(SmallBoardRegionTest, OnlyTheRegionIsLost) {
  const std::vector<uint32_t> original = RandomCells(adapter().PlaneBytes(), 60);
  Load(original);
  Call(Slot::SaveRegion, 0, 100, 335, 767);
  EXPECT_EQ(Cells(), original);
  Call(Slot::RestoreRegion);
  const std::vector<uint32_t> restored = Cells();
  for (uint32_t a = 0; a < restored.size(); ++a) {
    const uint32_t want = InRegion(a, 0, 100, 335, 767) ? 0xFFFFFFFFu : original[a];
    ASSERT_EQ(restored[a], want) << std::hex << a;
  }
  ExpectAtRest();
}

}  // namespace
}  // namespace wd::test
