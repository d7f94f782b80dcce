// The arrow cursor: its drawn shape, the save-under in off-screen memory, exact restoration,
// the edges at which it is not drawn, and the adapter left at rest.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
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

// The arrow as a picture: W colour 15, B colour 0, . left as it was. Tip at the top left.
const char* const kArrowPicture[15] = {
    "WB......", "WWB.....", "WWWB....", "WWWWB...", "WWWWWB..", "WWWWWWB.", "WWWWWWWB", "WWWWBBBB",
    "WWBWWB..", "WBBWWB..", "B..BWWB.", "...BWWB.", "....BWWB", "....BWWB", "....BBBB",
};

constexpr uint32_t kVisibleBytes = 768 * 128;
constexpr uint32_t kArrowSave = 0x180C8;

// Random content in every byte of every plane, visible and off-screen.
void FillRandom(machine::Adapter& a, uint32_t seed) {
  std::mt19937 rng(seed);
  for (uint32_t addr = 0; addr < a.PlaneBytes(); ++addr) a.SetCell(addr, rng());
}

// The screen with the arrow drawn over `before` with its tip at (sx, sy), `rows` rows.
std::vector<uint8_t> WithArrow(std::vector<uint8_t> before, int sx, int sy, int rows) {
  for (int r = 0; r < rows; ++r) {
    for (int i = 0; i < 8; ++i) {
      const char c = kArrowPicture[r][i];
      if (c == '.') continue;
      before[(sy + r) * 1024 + sx + i] = c == 'W' ? 15 : 0;
    }
  }
  return before;
}

class CursorTest : public DriverTest {
 protected:
  explicit CursorTest(const machine::PcConfig& config = {}) : DriverTest(config) {}
  void SetUp() override {
    ASSERT_EQ(Open(4).status, 0);
    Call(Slot::SetClipWindow, 0, 0, 1023, 767);
    Call(Slot::SetOrigin, 0, 0);
  }
  void Show(int x, int y) { Call(Slot::ShowCursor, 1, x, y); }
  void Hide() { Call(Slot::ShowCursor, 0, 0, 0); }

  // Write mode 0, OR, all planes, both bank registers 0, lower half.
  void ExpectAtRest() {
    EXPECT_EQ(adapter().GcRegister(machine::Gc::kGraphicsMode), 0x00);
    EXPECT_EQ(adapter().GcRegister(machine::Gc::kDataRotate), 0x10);
    EXPECT_EQ(adapter().SeqRegister(machine::Seq::kMapMask), 0x0F);
    EXPECT_EQ(adapter().GcRegister(machine::Gc::kPR0A), 0);
    EXPECT_EQ(adapter().GcRegister(machine::Gc::kPR0B), 0);
    EXPECT_EQ(DisplayVars().BankState, kBankLower);
  }
};

struct ArrowCase {
  int x, y;  // host = screen here
  int rows;  // rows drawn
};

TEST_F(CursorTest, ArrowDrawsSavesAndRestoresExactly) {
  const ArrowCase cases[] = {
      {100, 100, 15}, {101, 100, 15}, {107, 300, 15}, {0, 0, 15},  {1016, 0, 15},
      {509, 505, 15}, {3, 752, 15},   {3, 760, 7},    {3, 766, 1}, {1010, 766, 1},
  };
  for (const ArrowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "arrow at " << c.x << "," << c.y);
    FillRandom(adapter(), 7 + c.x + c.y);
    const std::vector<uint8_t> before = Screen();
    std::vector<uint32_t> cells(kVisibleBytes);
    for (uint32_t a = 0; a < kVisibleBytes; ++a) cells[a] = adapter().Cell(a);

    Show(c.x, c.y);
    EXPECT_EQ(DrawVars().CursorShown, 1);
    EXPECT_EQ(Screen(), WithArrow(before, c.x, c.y, c.rows));
    ExpectAtRest();

    // The save-under holds the covered bytes of all four planes, row after row.
    const uint32_t width = c.x % 8 == 0 ? 1 : 2;
    uint32_t k = 0;
    for (int r = 0; r < c.rows; ++r)
      for (uint32_t i = 0; i < width; ++i)
        EXPECT_EQ(adapter().Cell(kArrowSave + k++), cells[(c.y + r) * 128 + c.x / 8 + i]);

    Hide();
    EXPECT_EQ(DrawVars().CursorShown, 0);
    EXPECT_EQ(Screen(), before);
    for (uint32_t a = 0; a < kVisibleBytes; a += 1) ASSERT_EQ(adapter().Cell(a), cells[a]) << a;
    ExpectAtRest();
  }
}

// The register writes of drawing and removing the arrow at (101, 100): its top-left byte is
// plane byte 320Ch, granule 3 at offset 20Ch.
TEST_F(CursorTest, ArrowRegisterTrace) {
  using machine::PortWrite;
  const std::vector<PortWrite>& latchCopy = kPresetLatchCopyTrace;
  const std::vector<PortWrite> banks = {BankWrite(machine::Gc::kPR0B, 0x03),
                                        BankWrite(machine::Gc::kPR0A, 0x10)};
  const std::vector<PortWrite>& erase = kPresetEraseTrace;
  const std::vector<PortWrite> rest = Join({kPresetDefaultTrace, kResetBanksTrace});
  adapter().EnableTrace(true);
  adapter().ClearTrace();
  Show(101, 100);
  EXPECT_EQ(adapter().Trace(), Join({latchCopy, banks, erase, rest}));
  EXPECT_EQ(CursorVars().Arrow.granule, 3);
  EXPECT_EQ(CursorVars().Arrow.offset, 0x20C);
  adapter().ClearTrace();
  Hide();
  EXPECT_EQ(adapter().Trace(), Join({latchCopy, banks, rest}));
}

TEST_F(CursorTest, MovingRestoresWhatEachArrowCovered) {
  FillRandom(adapter(), 99);
  const std::vector<uint8_t> before = Screen();
  const int path[][2] = {{200, 200}, {203, 204}, {198, 195}, {198, 195}, {520, 511}, {524, 506}};
  for (const auto& p : path) {
    Show(p[0], p[1]);
    EXPECT_EQ(Screen(), WithArrow(before, p[0], p[1], 15)) << p[0] << "," << p[1];
  }
  Hide();
  EXPECT_EQ(Screen(), before);
  Hide();  // hiding a hidden cursor changes nothing
  EXPECT_EQ(Screen(), before);
}

TEST_F(CursorTest, ArrowNotDrawnAtTheEdges) {
  struct Refused {
    int clipLeft, clipTop, x, y;
  };
  const Refused cases[] = {
      {0, 0, 1017, 10},                   // 1017 + 7 > 1023
      {0, 0, 1023, 10}, {0, 0, 40, 767},  // on the last row
      {100, 0, 99, 10},                   // left of the window
      {0, 100, 10, 99},                   // above the window
      {0, 0, -5, 10},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    Call(Slot::SetClipWindow, c.clipLeft, c.clipTop, 1023, 767);
    Call(Slot::SetOrigin, c.clipLeft, c.clipTop);
    FillRandom(adapter(), 5);
    const std::vector<uint8_t> before = Screen();
    Show(c.x, c.y);
    EXPECT_EQ(DrawVars().CursorShown, 0);
    EXPECT_EQ(Screen(), before);
  }
}

TEST_F(CursorTest, ArrowIsTestedAgainstTheWindowsLeftAndTopOnly) {
  Call(Slot::SetClipWindow, 0, 0, 500, 400);
  FillRandom(adapter(), 11);
  const std::vector<uint8_t> before = Screen();
  Show(600, 450);
  EXPECT_EQ(Screen(), WithArrow(before, 600, 450, 15));
}

TEST_F(CursorTest, ArrowPositionGoesThroughTheScaleTable) {
  Call(Slot::SetScale, 2);
  Call(Slot::SetClipWindow, 0, 0, 2047, 1535);
  Call(Slot::SetOrigin, 0, 0);
  FillRandom(adapter(), 12);
  const std::vector<uint8_t> before = Screen();
  Show(201, 101);
  EXPECT_EQ(Screen(), WithArrow(before, 100, 50, 15));
  Hide();
  EXPECT_EQ(Screen(), before);
}

TEST_F(CursorTest, StyleChangeHidesTheArrowAndSetsTheFields) {
  FillRandom(adapter(), 13);
  const std::vector<uint8_t> before = Screen();
  Show(300, 300);
  Call(Slot::SetCursorStyle, 0x0101, 25);  // only the low byte is the style
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(DrawVars().CursorShown, 0);
  EXPECT_EQ(DrawVars().CursorStyle, 1);
  EXPECT_EQ(DrawVars().CrosshairSize, 25);
  ExpectAtRest();
}

TEST_F(CursorTest, VisibleIsTheLowByte) {
  FillRandom(adapter(), 14);
  const std::vector<uint8_t> before = Screen();
  Call(Slot::ShowCursor, 0x0100, 300, 300);
  EXPECT_EQ(DrawVars().CursorShown, 0);
  EXPECT_EQ(Screen(), before);
}

// Outside the driver's mode the chip's bank registers are locked, so the save area cannot be
// reached: the arrow is not drawn, and display memory stays as it was.
TEST_F(CursorTest, NoArrowOutsideTheGraphicsMode) {
  Show(300, 300);
  ASSERT_EQ(DrawVars().CursorShown, 1);
  Call(Slot::CloseGraphics);
  FillRandom(adapter(), 15);
  const std::vector<uint32_t> before = adapter().Memory();
  Hide();  // the arrow went with the mode; nothing is copied back
  EXPECT_EQ(DrawVars().CursorShown, 0);
  Show(100, 100);
  EXPECT_EQ(DrawVars().CursorShown, 0);
  Call(Slot::SetCursorStyle, 0, 10);
  EXPECT_EQ(adapter().Memory(), before);
}

// A board of 96 KB per plane has no off-screen memory: the stand-in drops the save-under's
// writes and reads FFh for it. The save is lost, so hiding leaves colour 15 in the bytes the
// arrow covered; every other visible byte is untouched.
class SmallBoardCursorTest : public CursorTest {
 protected:
  SmallBoardCursorTest() : CursorTest(machine::PcConfig{.planeBytes = 96 * 1024}) {}
};

TEST_F(SmallBoardCursorTest, OnlyTheArrowsBytesAreLost) {
  FillRandom(adapter(), 21);
  const std::vector<uint8_t> before = Screen();
  Show(101, 200);
  EXPECT_EQ(Screen(), WithArrow(before, 101, 200, 15));
  Hide();
  std::vector<uint8_t> expected = before;
  for (int r = 0; r < 15; ++r)
    for (int x = 96; x < 112; ++x) expected[(200 + r) * 1024 + x] = 15;
  EXPECT_EQ(Screen(), expected);
  ExpectAtRest();
}

// Open(4) sizes the table for factor 4; a position whose word lies past the block's end is
// not drawn, and the table is not read there: the memory after the block is zeroed, which a
// read past the end would turn into an arrow at the window's corner.
class ScaleTableEndTest : public CursorTest {
 protected:
  ScaleTableEndTest() : CursorTest(machine::PcConfig{.memoryTop = 0x9000}) {}
};

TEST_F(ScaleTableEndTest, ArrowPastTheTablesEndIsNotDrawn) {
  Call(Slot::SetScale, 4);
  const uint32_t words = uint32_t{DrawVars().ScaleTableParagraphs} * 8;
  const uint32_t end = (uint32_t{DrawVars().ScaleTableSeg} + DrawVars().ScaleTableParagraphs) * 16;
  ASSERT_LE(end + 0x8000, 0xA0000u);
  for (uint32_t a = end; a < end + 0x8000; ++a) pc().memory.Ram()[a] = 0;
  Call(Slot::SetClipWindow, 0, 0, 32000, 32000);
  FillRandom(adapter(), 31);
  const std::vector<uint8_t> before = Screen();
  for (const auto& p : {std::pair<int, int>{int(words), 8}, {8, int(words)}, {int(words) + 7, 0}}) {
    Show(p.first, p.second);
    EXPECT_EQ(DrawVars().CursorShown, 0);
    EXPECT_EQ(Screen(), before);
  }
  Show(int(words) - 1, 8);  // the block's last word, past the built part: still the identity
  EXPECT_EQ(DrawVars().CursorShown, 0);
  Show(1016 * 4, 8);
  EXPECT_EQ(DrawVars().CursorShown, 1);
  EXPECT_EQ(Screen(), WithArrow(before, 1016, 2, 15));
}

}  // namespace
}  // namespace wd::test
