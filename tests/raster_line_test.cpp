// RasterLine and RasterDashedLine on screen points: the pixels of each path against a plain
// reference plot, the byte masks of spans, and the bank changes at row 512 in the port trace.
#include "lines/raster_line.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "driver/display_state.h"
#include "support/driver_fixture.h"
#include "support/port_trace.h"
#include "support/reference_raster.h"

namespace wd::test {
namespace {

namespace Port = machine::Port;

using machine::PortWrite;

const std::vector<PortWrite> kPresetDrawOr15 = PresetDrawTrace(0x0F, 0x10);
constexpr PortWrite kUpper = kSelectUpperTrace;
constexpr PortWrite kLowerB = BankWrite(machine::Gc::kPR0B, 0x00);
constexpr PortWrite kLowerA = BankWrite(machine::Gc::kPR0A, 0x00);

class RasterLineTest : public DriverTest {
 protected:
  void SetUp() override {
    Open();
    Call(Slot::SetColor, 15);
    ClearScreen();
  }
  static std::vector<PortWrite> Preset(std::vector<PortWrite> then) {
    std::vector<PortWrite> t(std::begin(kPresetDrawOr15), std::end(kPresetDrawOr15));
    t.insert(t.end(), then.begin(), then.end());
    return t;
  }
};

struct Seg {
  int x0, y0, x1, y1;
};

// One line of every path and a spread of slopes, in both orders where the path allows it.
const Seg kSlopes[] = {
    {5, 3, 5, 3},          {0, 0, 1023, 0},     {3, 767, 1020, 767},  {0, 0, 0, 767},
    {1023, 10, 1023, 600}, {0, 0, 4, 2},        {0, 0, 3, 1},         {0, 0, 2, 4},
    {10, 10, 110, 11},     {10, 10, 110, 109},  {10, 10, 11, 110},    {10, 10, 109, 110},
    {500, 700, 20, 30},    {20, 700, 500, 30},  {0, 767, 1023, 0},    {0, 0, 1023, 767},
    {7, 505, 15, 513},     {100, 100, 20, 180}, {300, 200, 900, 650}, {900, 200, 300, 650},
    {1, 2, 1000, 3},       {2, 1, 3, 760},      {600, 511, 700, 512}, {600, 512, 601, 400},
};

TEST_F(RasterLineTest, EveryPathDrawsTheReferencePixelsInEitherOrder) {
  for (const Seg& s : kSlopes) {
    const PixelSet want = RefLine(s.x0, s.y0, s.x1, s.y1);
    const bool axisPair = s.x0 == s.x1 || s.y0 == s.y1;
    ClearScreen();
    RasterLine(s.x0, s.y0, s.x1, s.y1);
    EXPECT_EQ(Lit(), want) << s.x0 << "," << s.y0 << " - " << s.x1 << "," << s.y1;
    if (axisPair) continue;  // horizontal and vertical pairs come ascending only
    ClearScreen();
    RasterLine(s.x1, s.y1, s.x0, s.y0);
    EXPECT_EQ(Lit(), want) << "swapped " << s.x0 << "," << s.y0 << " - " << s.x1 << "," << s.y1;
  }
}

TEST_F(RasterLineTest, RandomLinesMatchTheReference) {
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> rx(0, 1023), ry(0, 767), shortLen(-20, 20);
  for (int i = 0; i < 300; ++i) {
    int x0 = rx(rng), y0 = ry(rng), x1, y1;
    if (i % 2) {
      x1 = std::clamp(x0 + shortLen(rng), 0, 1023);
      y1 = std::clamp(y0 + shortLen(rng), 0, 767);
    } else {
      x1 = rx(rng);
      y1 = ry(rng);
    }
    if ((x0 == x1 && y0 > y1) || (y0 == y1 && x0 > x1)) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    ClearScreen();
    RasterLine(x0, y0, x1, y1);
    ASSERT_EQ(Lit(), RefLine(x0, y0, x1, y1)) << x0 << "," << y0 << " - " << x1 << "," << y1;
  }
}

TEST_F(RasterLineTest, TieGoesToTheStraightStep) {
  struct Case {
    Seg s;
    PixelSet want;
  };
  const Case cases[] = {
      {{0, 0, 4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {{0, 0, 3, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {{0, 0, 2, 4}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
  };
  for (const Case& c : cases) {
    ClearScreen();
    RasterLine(c.s.x0, c.s.y0, c.s.x1, c.s.y1);
    EXPECT_EQ(Lit(), c.want);
  }
}

// Under XOR on a patterned background a span changes exactly its own pixels, with one latched
// write (a read, then a write) per display byte: the edge masks keep the neighbours intact.
TEST_F(RasterLineTest, SpanMasksAtEveryAlignment) {
  Call(Slot::SetXorMode);
  Call(Slot::SetColor, 15);
  for (int x0 = 0; x0 < 16; ++x0) {
    for (int len = 0; len < 26; ++len) {
      const int x1 = x0 + len, y = 300 + x0;
      for (int x = 0; x < 48; ++x) adapter().SetPixel(x, y, static_cast<uint8_t>((x * 7) & 15));
      adapter().ResetCounters();
      RasterLine(x0, y, x1, y);
      const auto& n = adapter().Counters();
      const uint64_t bytes = x1 / 8 - x0 / 8 + 1;
      EXPECT_EQ(n.windowWrites, bytes) << x0 << ".." << x1;
      EXPECT_EQ(n.windowReads, bytes) << x0 << ".." << x1;
      for (int x = 0; x < 48; ++x) {
        const uint8_t bg = static_cast<uint8_t>((x * 7) & 15);
        const uint8_t want = (x >= x0 && x <= x1) ? bg ^ 15 : bg;
        ASSERT_EQ(Pixel(x, y), want) << x0 << ".." << x1 << " at " << x;
      }
    }
  }
}

TEST_F(RasterLineTest, SpanPlaneBytes) {
  struct Case {
    int x0, x1;
    std::vector<uint8_t> bytes;  // from the byte of x0 on
  };
  const Case cases[] = {
      {9, 13, {0x7C}},
      {8, 15, {0xFF}},
      {7, 16, {0x01, 0xFF, 0x80}},
  };
  for (const Case& c : cases) {
    ClearScreen();
    adapter().ResetCounters();
    RasterLine(c.x0, 40, c.x1, 40);
    EXPECT_EQ(adapter().Counters().windowWrites, c.bytes.size());
    for (size_t i = 0; i < c.bytes.size(); ++i)
      EXPECT_EQ(adapter().PlaneByte(0, 40 * 128 + c.x0 / 8 + i), c.bytes[i]) << c.x0;
  }
  ClearScreen();
  adapter().ResetCounters();
  RasterLine(0, 700, 1023, 700);
  EXPECT_EQ(adapter().Counters().windowWrites, 128u);
  for (uint32_t i = 0; i < 128; ++i) EXPECT_EQ(adapter().PlaneByte(3, 700 * 128 + i), 0xFF);
}

TEST_F(RasterLineTest, VerticalRunSwitchesOnceAtRow512) {
  std::vector<PortWrite> t = Traced([] { RasterLine(77, 500, 77, 520); });
  EXPECT_EQ(t, Preset({kUpper}));
  EXPECT_EQ(Lit(), RefLine(77, 500, 77, 520));
  EXPECT_EQ(DisplayVars().BankState, kBankUpper);

  ClearScreen();
  t = Traced([] { RasterLine(3, 0, 3, 511); });
  EXPECT_EQ(t, Preset({kLowerB, kLowerA}));  // from the upper half: one selection, at the top
  t = Traced([] { RasterLine(3, 512, 3, 767); });
  EXPECT_EQ(t, Preset({kUpper}));
  EXPECT_EQ(Lit(), RefLine(3, 0, 3, 767));
}

// The Bresenham paths force one selection at their first pixel and change the bank again only
// where the line crosses row 511/512, whichever way it is drawn.
TEST_F(RasterLineTest, BresenhamBankSelections) {
  struct Case {
    Seg s;
    std::vector<PortWrite> banks;
  };
  const Case cases[] = {
      {{0, 0, 300, 511}, {kLowerB, kLowerA}},
      {{300, 0, 0, 511}, {kLowerB, kLowerA}},
      {{0, 512, 700, 767}, {kUpper}},
      {{0, 500, 100, 520}, {kLowerB, kLowerA, kUpper}},  // x major, downwards
      {{0, 520, 100, 500}, {kUpper, kLowerB, kLowerA}},  // x major, upwards
      {{40, 400, 10, 700}, {kLowerB, kLowerA, kUpper}},  // y major
      {{10, 700, 40, 400}, {kLowerB, kLowerA, kUpper}},
  };
  for (const Case& c : cases) {
    for (uint8_t start : {kBankLower, kBankUpper}) {
      // Put the adapter in the starting half the ordinary way.
      if (start == kBankLower) {
        RasterLine(0, 0, 0, 0);
      } else {
        RasterLine(0, 700, 0, 700);
      }
      ClearScreen();
      const auto t = Traced([&] { RasterLine(c.s.x0, c.s.y0, c.s.x1, c.s.y1); });
      EXPECT_EQ(t, Preset(c.banks)) << c.s.x0 << "," << c.s.y0 << " from " << int{start};
      EXPECT_EQ(Lit(), RefLine(c.s.x0, c.s.y0, c.s.x1, c.s.y1));
    }
  }
}

TEST_F(RasterLineTest, DiagonalAcrossAByteAndRow512) {
  PixelSet want;
  for (int i = 0; i <= 8; ++i) want.insert({7 + i, 505 + i});
  for (Seg s : {Seg{7, 505, 15, 513}, Seg{15, 513, 7, 505}}) {
    RasterLine(0, 0, 0, 0);  // lower half
    ClearScreen();
    const auto t = Traced([&] { RasterLine(s.x0, s.y0, s.x1, s.y1); });
    EXPECT_EQ(t, Preset({kUpper}));
    EXPECT_EQ(Lit(), want);
  }
  // The step down from row 511 selects the upper half, also after a last pixel there; a
  // diagonal that stops short of row 511 makes none, and one below it only its first.
  struct Case {
    Seg s;
    std::vector<PortWrite> banks;
  };
  const Case cases[] = {
      {{0, 500, 11, 511}, {kUpper}}, {{11, 500, 0, 511}, {kUpper}}, {{0, 500, 10, 510}, {}},
      {{0, 511, 1, 512}, {kUpper}},  {{0, 512, 9, 521}, {kUpper}},  // AddressPixel selects it
  };
  for (const Case& c : cases) {
    RasterLine(0, 0, 0, 0);  // lower half
    ClearScreen();
    const auto t = Traced([&] { RasterLine(c.s.x0, c.s.y0, c.s.x1, c.s.y1); });
    EXPECT_EQ(t, Preset(c.banks)) << c.s.x0 << "," << c.s.y0;
    EXPECT_EQ(Lit(), RefLine(c.s.x0, c.s.y0, c.s.x1, c.s.y1));
  }
  // Leftward diagonals step a byte left where the bit index wraps to 7.
  ClearScreen();
  RasterLine(17, 100, 1, 116);
  EXPECT_EQ(Lit(), RefLine(17, 100, 1, 116));
}

TEST_F(RasterLineTest, SinglePointInBothRasterizers) {
  RasterLine(5, 3, 5, 3);
  EXPECT_EQ(Lit(), (PixelSet{{5, 3}}));
  ClearScreen();
  RasterDashedLine(5, 3, 5, 3);
  EXPECT_EQ(Lit(), (PixelSet{{5, 3}}));
}

TEST_F(RasterLineTest, DashedPatternCases) {
  struct Case {
    Seg s;
    PixelSet want;
  };
  const Case cases[] = {
      {{0, 0, 9, 0}, {{0, 0}, {1, 0}, {4, 0}, {5, 0}, {8, 0}, {9, 0}}},
      {{9, 0, 0, 0}, {{0, 0}, {1, 0}, {4, 0}, {5, 0}, {8, 0}, {9, 0}}},
      {{5, 10, 5, 0}, {{5, 0}, {5, 1}, {5, 4}, {5, 5}, {5, 8}, {5, 9}}},
      {{4, 0, 0, 4}, {{0, 4}, {1, 3}, {4, 0}}},
  };
  for (const Case& c : cases) {
    ClearScreen();
    RasterDashedLine(c.s.x0, c.s.y0, c.s.x1, c.s.y1);
    EXPECT_EQ(Lit(), c.want) << c.s.x0 << "," << c.s.y0;
  }
}

TEST_F(RasterLineTest, DashedLinesMatchTheReferenceInBothOrders) {
  std::vector<Seg> segs(std::begin(kSlopes), std::end(kSlopes));
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> rx(0, 1023), ry(0, 767);
  for (int i = 0; i < 100; ++i) segs.push_back({rx(rng), ry(rng), rx(rng), ry(rng)});
  for (const Seg& s : segs) {
    const PixelSet want = RefDashedLine(s.x0, s.y0, s.x1, s.y1);
    ClearScreen();
    RasterDashedLine(s.x0, s.y0, s.x1, s.y1);
    ASSERT_EQ(Lit(), want) << s.x0 << "," << s.y0 << " - " << s.x1 << "," << s.y1;
    ClearScreen();
    RasterDashedLine(s.x1, s.y1, s.x0, s.y0);
    ASSERT_EQ(Lit(), want) << "swapped " << s.x0 << "," << s.y0;
  }
}

// Every position of a dashed line gets its latched write, also where the pattern is off.
TEST_F(RasterLineTest, DashedLineWritesEveryPosition) {
  adapter().ResetCounters();
  RasterDashedLine(10, 20, 30, 25);
  EXPECT_EQ(adapter().Counters().windowWrites, 21u);
  EXPECT_EQ(adapter().Counters().windowReads, 21u);
}

TEST_F(RasterLineTest, DrawsInTheCurrentColourAndMode) {
  Call(Slot::SetColor, 7);  // plane 3 alone
  RasterLine(0, 5, 40, 9);
  for (const auto& [x, y] : RefLine(0, 5, 40, 9)) ASSERT_EQ(Pixel(x, y), 8);
  Call(Slot::SetXorMode);
  Call(Slot::SetColor, 7);
  RasterLine(0, 5, 40, 9);
  EXPECT_EQ(Lit(), PixelSet{});
}

}  // namespace
}  // namespace wd::test
