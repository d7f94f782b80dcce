// WideLine and WideLineRel: outlines, box fills of axis-parallel lines, the 45-degree fill, the
// scan fill through the span table, square and round ends, and the bottom bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "driver/draw_state.h"
#include "support/bad_input.h"
#include "support/driver_fixture.h"
#include "support/reference_curves.h"
#include "support/reference_raster.h"

namespace wd::test {
namespace {

struct Pt {
  int x, y;
};

// The quadrilateral's outline as four lines, in the order P1-P2, P1-P3, P4-P2, P4-P3.
PixelSet Outline(Pt p1, Pt p2, Pt p3, Pt p4) {
  PixelSet s;
  AddLine(s, p1.x, p1.y, p2.x, p2.y);
  AddLine(s, p1.x, p1.y, p3.x, p3.y);
  AddLine(s, p4.x, p4.y, p2.x, p2.y);
  AddLine(s, p4.x, p4.y, p3.x, p3.y);
  return s;
}

// Each row filled from the leftmost to the rightmost pixel of the given edge pixels.
std::map<int, std::pair<int, int>> RowExtents(const PixelSet& edges) {
  std::map<int, std::pair<int, int>> rows;
  for (const auto& [x, y] : edges) {
    auto it = rows.find(y);
    if (it == rows.end()) {
      rows[y] = {x, x};
    } else {
      it->second.first = std::min(it->second.first, x);
      it->second.second = std::max(it->second.second, x);
    }
  }
  return rows;
}

PixelSet FillRows(const PixelSet& edges) {
  PixelSet s;
  for (const auto& [y, xs] : RowExtents(edges)) AddLine(s, xs.first, y, xs.second, y);
  return s;
}

class WideLineTest : public DriverTest {
 protected:
  void SetUp() override {
    const OpenResult open = OpenFullScreen();
    ASSERT_EQ(open.status, 0);
    capSeg_ = open.capSeg;
  }
  void Wide(int x0, int y0, int x1, int y1, int w, int mode) {
    Call(Slot::WideLine, x0, y0, x1, y1, w, mode);
  }
  std::pair<int, int> Position() const { return {DrawVars().CurX, DrawVars().CurY}; }
  // A window whose host (x, y) lands on screen (x + 100, y + 100), so lines near 0 are whole.
  void ShiftedWindow() {
    Call(Slot::SetClipWindow, -100, -100, 923, 667);
    Call(Slot::SetOrigin, 0, 0);
  }
  static PixelSet Shifted(const PixelSet& s) {
    PixelSet out;
    for (const auto& [x, y] : s) out.insert({x + 100, y + 100});
    return out;
  }
  void FillBuffer(uint8_t v) { host().WriteBytes({capSeg_, 0}, std::vector<uint8_t>(0x4000, v)); }
  uint16_t capSeg_ = 0;
};

// Axis-parallel lines and points: a box of the width's rows or columns, its outline, or the box
// with a disk at each end, and the position left at the end point.
struct AxisCase {
  const char* name;
  int x0, y0, x1, y1, w, mode;
  int left, top, right, bottom;  // the box
  bool outline;                  // the box's four edges alone
  int capRadius;                 // a disk of this radius at each end, or none (0)
};
const AxisCase kAxisCases[] = {
    {"HorizontalOutline", 10, 50, 100, 50, 5, 0, 10, 48, 100, 52, true, 0},
    {"HorizontalOutlineOfEvenWidth", 10, 50, 100, 50, 4, 0, 10, 48, 100, 52, true, 0},
    {"HorizontalBox", 10, 50, 100, 50, 5, 1, 10, 48, 100, 52, false, 0},
    {"ReversedHorizontalBox", 100, 50, 10, 50, 5, 1, 10, 48, 100, 52, false, 0},
    {"VerticalBox", 50, 10, 50, 100, 7, 1, 47, 10, 53, 100, false, 0},
    {"VerticalBoxWithRoundEnds", 50, 10, 50, 100, 7, 2, 47, 10, 53, 100, false, 3},
    // Half width 1: no caps.
    {"ThinVerticalBoxHasNoRoundEnds", 50, 10, 50, 100, 3, 2, 49, 10, 51, 100, false, 0},
    {"ZeroLengthIsAColumn", 300, 300, 300, 300, 5, 1, 300, 298, 300, 302, false, 0},
    // The mode's low byte, 2, counts.
    {"ZeroLengthWithRoundEnds", 300, 300, 300, 300, 5, 0x0102, 300, 298, 300, 302, false, 2},
};

class WideLineAxis : public WideLineTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(WideLineAxis, IsItsBoxOutlineOrCappedBox) {
  const AxisCase& c = GetParam();
  Wide(c.x0, c.y0, c.x1, c.y1, c.w, c.mode);
  PixelSet expected;
  if (c.outline) {
    expected = Outline({c.left, c.bottom}, {c.left, c.top}, {c.right, c.bottom}, {c.right, c.top});
  } else {
    AddBox(expected, c.left, c.top, c.right, c.bottom);
  }
  if (c.capRadius != 0) {
    AddDisk(expected, c.x1, c.y1, c.capRadius);
    AddDisk(expected, c.x0, c.y0, c.capRadius);
  }
  EXPECT_EQ(Lit(), expected);
  EXPECT_EQ(Position(), std::make_pair(c.x1, c.y1));
}
INSTANTIATE_TEST_SUITE_P(Cases, WideLineAxis, ::testing::ValuesIn(kAxisCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 45-degree fills of width 5 (in a window shifted so that lines near 0 are whole): nine parallel
// diagonals, whose x - y (along the diagonal) or x + y (along the other) takes each value from
// four below the line's to four above it.
struct DiagonalCase {
  const char* name;
  int x0, y0, x1, y1;
  bool anti;   // x + y is constant along the line
  int centre;  // the line's own x - y or x + y
  Pt lines[9][2];
};
const DiagonalCase kDiagonalCases[] = {
    {"Diagonal",
     0,
     0,
     10,
     10,
     false,
     0,
     {{{-2, 1}, {9, 12}},
      {{-2, 2}, {8, 12}},
      {{1, -2}, {12, 9}},
      {{2, -2}, {12, 8}},
      {{-1, 0}, {10, 11}},
      {{-1, 1}, {9, 11}},
      {{0, -1}, {11, 10}},
      {{1, -1}, {11, 9}},
      {{0, 0}, {10, 10}}}},
    {"AntiDiagonal",
     10,
     0,
     0,
     10,
     true,
     10,
     {{{8, -1}, {-1, 8}},
      {{8, -2}, {-2, 8}},
      {{11, 2}, {2, 11}},
      {{12, 2}, {2, 12}},
      {{9, 0}, {0, 9}},
      {{9, -1}, {-1, 9}},
      {{10, 1}, {1, 10}},
      {{11, 1}, {1, 11}},
      {{10, 0}, {0, 10}}}},
};

class WideLineDiagonal : public WideLineTest, public ::testing::WithParamInterface<DiagonalCase> {};

TEST_P(WideLineDiagonal, FillIsNineParallelDiagonals) {
  const DiagonalCase& c = GetParam();
  ShiftedWindow();
  Wide(c.x0, c.y0, c.x1, c.y1, 5, 1);
  PixelSet expected;
  for (const auto& [a, b] : c.lines) AddLine(expected, a.x, a.y, b.x, b.y);
  EXPECT_EQ(Lit(), Shifted(expected));
  std::set<int> across;
  for (const auto& [x, y] : expected) across.insert(c.anti ? x + y : x - y);
  std::set<int> nine;
  for (int d = -4; d <= 4; ++d) nine.insert(c.centre + d);
  EXPECT_EQ(across, nine);
}
INSTANTIATE_TEST_SUITE_P(Cases, WideLineDiagonal, ::testing::ValuesIn(kDiagonalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Corners worked by hand from the Newton length and the rounded offsets.
struct GeneralCase {
  int x0, y0, x1, y1, w;
  Pt p1, p2, p3, p4;
};
const GeneralCase kGeneral[] = {
    {0, 0, 30, 40, 11, {4, -3}, {-4, 3}, {34, 37}, {26, 43}},                  // L = 50
    {0, 0, 100, 1, 9, {0, -4}, {0, 4}, {100, -3}, {100, 5}},                   // L = 100
    {100, 100, 160, 120, 9, {101, 96}, {99, 104}, {161, 116}, {159, 124}},     // L = 63
    {200, 200, 203, 206, 13, {206, 197}, {194, 203}, {209, 203}, {197, 209}},  // L = 6, not 7
    {200, 300, 203, 307, 13, {206, 297}, {194, 303}, {209, 304}, {197, 310}},  // L = 7, not 8
};

TEST_F(WideLineTest, GeneralDirectionOutlinesJoinTheCorners) {
  ShiftedWindow();
  for (const GeneralCase& c : kGeneral) {
    ClearScreen();
    Wide(c.x0, c.y0, c.x1, c.y1, c.w, 0);
    EXPECT_EQ(Lit(), Shifted(Outline(c.p1, c.p2, c.p3, c.p4))) << c.x1 << "," << c.y1;
    EXPECT_EQ(Position(), std::make_pair(c.x1, c.y1));
  }
}

TEST_F(WideLineTest, GeneralDirectionScanFillFillsEachRowBetweenTheEdges) {
  for (const GeneralCase& c : kGeneral) {
    for (int mode : {1, 2, 0x0302}) {
      ClearScreen();
      Wide(c.x0, c.y0, c.x1, c.y1, c.w, mode);
      PixelSet expected = FillRows(Outline(c.p1, c.p2, c.p3, c.p4));
      if ((mode & 0xFF) == 2) {
        AddDisk(expected, c.x1, c.y1, (c.w | 1) / 2);
        AddDisk(expected, c.x0, c.y0, (c.w | 1) / 2);
      }
      EXPECT_EQ(Lit(), Within(expected, 0, 0, 1023, 767))
          << c.x1 << "," << c.y1 << " mode " << mode;
    }
  }
}

TEST_F(WideLineTest, ScanFillAtRandomAnglesMatchesItsOwnOutline) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(100, 900), len(-90, 90), width(2, 25);
  for (int i = 0; i < 60; ++i) {
    const int x0 = coord(rng), y0 = coord(rng) * 600 / 1000 + 60, w = width(rng);
    const int x1 = x0 + len(rng), y1 = y0 + len(rng);
    if (x1 == x0 || y1 == y0 || std::abs(x1 - x0) == std::abs(y1 - y0)) continue;
    ClearScreen();
    Wide(x0, y0, x1, y1, w, 0);
    const PixelSet edges = Lit();
    ClearScreen();
    Wide(x0, y0, x1, y1, w, 1);
    ASSERT_EQ(Lit(), FillRows(edges)) << x0 << "," << y0 << " " << x1 << "," << y1 << " w " << w;
  }
}

TEST_F(WideLineTest, ScanFillDrawsEachRowOnceUnderXor) {
  Wide(100, 100, 160, 120, 9, 1);
  const PixelSet orPixels = Lit();
  ClearScreen();
  Call(Slot::SetXorMode);
  Call(Slot::SetColor, 15);
  Wide(100, 100, 160, 120, 9, 1);
  EXPECT_EQ(Lit(), orPixels);
}

TEST_F(WideLineTest, WhollyOutsideTheWindowDrawsNothingInAnyMode) {
  Call(Slot::SetClipWindow, 0, 0, 500, 767);
  for (int mode : {0, 1, 2}) {
    Wide(520, 100, 600, 150, 9, mode);
    EXPECT_EQ(Lit(), PixelSet{}) << mode;
    EXPECT_EQ(Position(), std::make_pair(600, 150));
  }
}

TEST_F(WideLineTest, RelativeFormStartsAtTheCurrentPosition) {
  Call(Slot::MoveTo, 100, 100);
  Call(Slot::WideLineRel, 60, 20, 9, 1);
  EXPECT_EQ(Lit(), FillRows(Outline({101, 96}, {99, 104}, {161, 116}, {159, 124})));
  EXPECT_EQ(Position(), std::make_pair(160, 120));
}

// Without a CaptureBuffer for the span table a slanted filled line is drawn as its outline only.
TEST_F(WideLineTest, NoCaptureBufferDrawsTheOutlineOnly) {
  Call(Slot::FreeBuffers);
  Wide(100, 100, 160, 120, 9, 2);
  EXPECT_EQ(Lit(), Outline({101, 96}, {99, 104}, {161, 116}, {159, 124}));
  EXPECT_EQ(Position(), std::make_pair(160, 120));
  // Fills that need no table are unaffected.
  ClearScreen();
  Wide(10, 50, 100, 50, 5, 1);
  PixelSet box;
  AddBox(box, 10, 48, 100, 52);
  EXPECT_EQ(Lit(), box);
}

// The table covers ClipTop .. B, B = min(ClipBottom, ClipTop + MaxY - OriginY) at Scale 1.
TEST_F(WideLineTest, SpanTableCoversTheRowsOnTheScreen) {
  Call(Slot::SetClipWindow, 0, 0, 1023, 1000);
  Call(Slot::SetOrigin, 0, 300);
  FillBuffer(0xC3);
  Wide(100, 100, 160, 120, 9, 1);
  EXPECT_EQ(host().ReadWord({capSeg_, 0}, 4 * 467), 1025);
  EXPECT_EQ(int16_t(host().ReadWord({capSeg_, 0}, 4 * 467 + 2)), -2);
  EXPECT_EQ(host().ReadWord({capSeg_, 0}, 4 * 468), 0xC3C3);
  const auto rows = RowExtents(Outline({101, 96}, {99, 104}, {161, 116}, {159, 124}));
  EXPECT_EQ(host().ReadWord({capSeg_, 0}, 4 * 100), rows.at(100).first);
  EXPECT_EQ(host().ReadWord({capSeg_, 0}, 4 * 100 + 2), rows.at(100).second);
}

// At Scale 2 the bound is the window's last row on the screen (host 1535), not 767.
TEST_F(WideLineTest, BottomBoundAtScaleTwo) {
  ASSERT_EQ(Open(2).status, 0);
  Call(Slot::SetClipWindow, 0, 0, 2047, 1535);
  Call(Slot::SetScale, 2);
  FillBuffer(0x11);
  Wide(200, 1400, 260, 1420, 9, 1);
  PixelSet expected;
  for (const auto& [y, xs] :
       RowExtents(Outline({201, 1396}, {199, 1404}, {261, 1416}, {259, 1424})))
    AddLine(expected, xs.first / 2, y / 2, xs.second / 2, y / 2);
  EXPECT_EQ(Lit(), expected);
  EXPECT_EQ(host().ReadWord({capSeg_, 0}, 4 * 1535), 2049);
  EXPECT_EQ(host().ReadWord({capSeg_, 0}, 4 * 1536), 0x1111);
}

// At Scale 8 the window shows host rows 0..6143, more than the CaptureBuffer's 4,096 entries:
// the table stops at row 4095, and nothing is written past the buffer's end.
TEST_F(WideLineTest, SpanTableIsCutAtTheCaptureBufferSize) {
  ASSERT_EQ(Open(8).status, 0);
  Call(Slot::SetClipWindow, 0, 0, 8191, 6143);
  Call(Slot::SetScale, 8);
  const FarAddr after{uint16_t(capSeg_ + 0x400), 0};
  const std::vector<uint8_t> before = host().ReadBytes(after, 64);
  Wide(1000, 4000, 1700, 4200, 41, 1);
  const PixelSet lit = Lit();
  ASSERT_FALSE(lit.empty());
  EXPECT_EQ(Within(lit, 0, 0, 1023, 511), lit);
  EXPECT_FALSE(Within(lit, 0, 511, 1023, 511).empty());
  EXPECT_EQ(host().ReadBytes(after, 64), before);
  // An outline needs no table and is drawn below that row as well.
  ClearScreen();
  Wide(1000, 5000, 1700, 5200, 41, 0);
  EXPECT_FALSE(Within(Lit(), 0, 600, 1023, 700).empty());
}

// A window reaching ClipRight 32,767 (at Scale 40 it is 819 columns wide): the mark
// ClipRight + 2 would wrap to -32,767 in a word and pass for a leftmost x, filling every row from
// the window's left edge. The marks are held at the word's limits instead.
TEST_F(WideLineTest, MarksHoldAtTheWordsLimits) {
  ASSERT_EQ(Open(40).status, 0);
  Call(Slot::SetClipWindow, 8, 0, 32767, 30000);
  Call(Slot::SetScale, 40);
  FillBuffer(0);
  Wide(16000, 2000, 16400, 2150, 201, 1);
  const PixelSet lit = Lit();
  ASSERT_FALSE(lit.empty());
  EXPECT_EQ(Within(lit, 395, 45, 415, 57), lit);
  EXPECT_EQ(int16_t(host().ReadWord({capSeg_, 0}, 0)), 32767);
  EXPECT_EQ(int16_t(host().ReadWord({capSeg_, 0}, 2)), 6);
}

}  // namespace
}  // namespace wd::test
