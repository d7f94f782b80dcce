// DrawSpans against the per-row Line calls it stands for, on two PCs that start alike: the same
// span table (random rows and hand-made ones) drawn by DrawSpans on one and by
// Line(left, y, right, y) for each row it draws on the other. Display memory, latches, counters,
// the bank state, the port-write trace and the current position must end alike. And the edges'
// record in the table against every pixel of their walks recorded one at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "driver/entries.h"
#include "driver/far_call.h"
#include "driver/variables.h"
#include "host/harness.h"
#include "machine/pc.h"
#include "raster/line_walk.h"
#include "raster/span_table.h"

namespace wd::test {
namespace {

// One set-up of the window and the pipeline, and the rows of the table as (left, right) words
// from firstReached on.
struct SpanCase {
  int scale;
  int clipLeft, clipTop, clipRight, clipBottom;
  int originX, originY;
  bool xorMode;
  int firstReached;  // host row
  std::vector<std::pair<int, int>> rows;
};

// The drawing as the table's rows were drawn before: one Line call per row that holds a span.
void DrawSpansByLine(const SpanTable& table) {
  for (int32_t i = table.firstReached - table.top; i <= table.lastReached - table.top; ++i) {
    const uint16_t at = static_cast<uint16_t>(i * 4);
    const int16_t left = static_cast<int16_t>(platform::Peek16(table.seg, at));
    const int16_t right =
        static_cast<int16_t>(platform::Peek16(table.seg, static_cast<uint16_t>(at + 2)));
    if (left > DrawVars().ClipRight || right < DrawVars().ClipLeft || left > right) continue;
    const int16_t y = static_cast<int16_t>(table.top + i);
    FarCall<Line>(left, y, right, y);
  }
}

class SpanRows : public ::testing::Test {
 protected:
  SpanRows() : runHost_(runPc_), lineHost_(linePc_) {
    for (host::Harness* h : {&runHost_, &lineHost_}) {
      h->Handshake();
      const host::FarAddr capSeg = h->Alloc(2);
      const host::FarAddr status = h->Alloc(1);
      h->Invoke(Slot::OpenGraphics, capSeg, 8, status);
    }
  }

  // Draws the case both ways and compares everything a host or the screen could see.
  void ExpectAlike(const SpanCase& c, uint32_t seed) {
    SpanTable tables[2];
    int k = 0;
    for (auto [pc, h] : {std::pair{&runPc_, &runHost_}, std::pair{&linePc_, &lineHost_}}) {
      std::mt19937 cells(seed);
      for (uint32_t a = 0; a < pc->adapter.PlaneBytes(); ++a) pc->adapter.SetCell(a, cells());
      h->Invoke(Slot::SetClipWindow, c.clipLeft, c.clipTop, c.clipRight, c.clipBottom);
      h->Invoke(Slot::SetOrigin, c.originX, c.originY);
      h->Invoke(Slot::SetScale, c.scale);
      h->Invoke(Slot::SetColor, static_cast<int>(seed % 16));
      h->Invoke(c.xorMode ? Slot::SetXorMode : Slot::SetOrMode);
      h->MakeCurrent();
      DrawVars().CurX = 1234;
      DrawVars().CurY = -567;
      SpanTable& table = tables[k++];
      ASSERT_TRUE(BeginSpanTable(table, SpanBottomBound()));
      for (size_t i = 0; i < c.rows.size(); ++i) {
        const int32_t y = c.firstReached + static_cast<int32_t>(i);
        if (y < table.top || y > table.bottom) continue;
        const uint16_t at = static_cast<uint16_t>((y - table.top) * 4);
        platform::Poke16(table.seg, at, static_cast<uint16_t>(c.rows[i].first));
        platform::Poke16(table.seg, static_cast<uint16_t>(at + 2),
                         static_cast<uint16_t>(c.rows[i].second));
        if (y < table.firstReached) table.firstReached = static_cast<int16_t>(y);
        if (y > table.lastReached) table.lastReached = static_cast<int16_t>(y);
      }
      pc->adapter.ResetCounters();
      pc->adapter.ClearTrace();
      pc->adapter.EnableTrace(true);
    }
    runHost_.MakeCurrent();
    DrawSpans(tables[0]);
    lineHost_.MakeCurrent();
    DrawSpansByLine(tables[1]);

    const machine::Adapter& a = runPc_.adapter;
    const machine::Adapter& b = linePc_.adapter;
    ASSERT_EQ(a.Trace(), b.Trace());
    ASSERT_EQ(a.Latches(), b.Latches());
    ASSERT_EQ(a.Counters().windowReads, b.Counters().windowReads);
    ASSERT_EQ(a.Counters().windowWrites, b.Counters().windowWrites);
    ASSERT_EQ(runHost_.State().display.BankState, lineHost_.State().display.BankState);
    ASSERT_EQ(runHost_.State().draw.CurX, lineHost_.State().draw.CurX);
    ASSERT_EQ(runHost_.State().draw.CurY, lineHost_.State().draw.CurY);
    ASSERT_TRUE(a.Memory() == b.Memory());
  }

  machine::Pc runPc_, linePc_;
  host::Harness runHost_, lineHost_;
};

TEST_F(SpanRows, HandMadeTablesDrawAsTheirLines) {
  const SpanCase cases[] = {
      // Rows across display rows 511/512, each byte shape of span, a single pixel.
      {1,
       0,
       0,
       1023,
       767,
       0,
       0,
       false,
       505,
       {{3, 3},
        {0, 1023},
        {8, 15},
        {9, 14},
        {100, 900},
        {7, 8},
        {512, 519},
        {1, 1022},
        {40, 41},
        {0, 0}}},
      // Rows cut by a narrow window, rows wholly beside it, left > right, the unreached marks.
      {1,
       200,
       100,
       260,
       700,
       0,
       0,
       true,
       300,
       {{100, 220},
        {240, 400},
        {150, 199},
        {261, 300},
        {250, 240},
        {262, 198},
        {190, 270},
        {260, 260}}},
      // A window partly off the screen: the rows' ends beyond column 0 and 1023 and rows above
      // row 0 and below row 767 are cut at the screen.
      {1,
       -100,
       -50,
       1100,
       900,
       -30,
       -20,
       false,
       0,
       {{-100, 10}, {1000, 1100}, {-5, 2000}, {500, 600}, {-100, -90}, {1080, 1100}}},
      {1, -100, -50, 1100, 900, 0, 0, true, 810, {{0, 50}, {3, 4}, {-100, 1100}}},
      // Scale 3 from a moved origin: several host rows land on one screen row, a span narrower
      // than the scale becomes one pixel.
      {3,
       -30,
       0,
       3071,
       2303,
       5,
       10,
       true,
       1520,
       {{0, 2}, {0, 3}, {4, 3000}, {-30, -28}, {-30, 3071}, {1, 1}, {2000, 2002}}},
      // Rows past the bottom of the screen at scale 2 and a window whose right edge is below
      // its left.
      {2, 0, 0, 2047, 1535, 0, 0, false, 1020, {{0, 2047}, {10, 20}, {11, 12}}},
      {1, 400, 0, 300, 767, 0, 0, false, 10, {{350, 360}, {100, 900}, {500, 500}}},
  };
  uint32_t seed = 1;
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "case starting at row " << c.firstReached << " scale " << c.scale);
    ExpectAlike(c, seed++);
    if (HasFatalFailure()) return;
  }
}

TEST_F(SpanRows, RandomTablesDrawAsTheirLines) {
  std::mt19937 rng(16);
  auto pick = [&rng](int lo, int hi) {
    return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1));
  };
  for (int trial = 0; trial < 150; ++trial) {
    SpanCase c;
    c.scale = trial % 3 == 0 ? pick(2, 8) : 1;
    c.clipLeft = pick(-200, 300);
    c.clipTop = pick(-200, 300);
    c.clipRight = c.clipLeft + pick(-20, 1300 * c.scale);
    c.clipBottom = c.clipTop + pick(0, 1000 * c.scale);
    c.originX = pick(-100, 100);
    // Often so that the window's rows reach display rows 511 and 512.
    c.originY = trial % 2 == 0 ? pick(-50, 50) : pick(400, 700);
    c.xorMode = rng() % 2 == 0;
    const int span = c.clipRight - c.clipLeft;
    c.firstReached = c.clipTop + pick(0, 600 * c.scale);
    const int count = pick(0, 300);
    for (int i = 0; i < count; ++i) {
      int left = c.clipLeft + pick(-50, span + 50), right = left + pick(0, 400);
      switch (rng() % 8) {
        case 0:  // an unreached row's marks
          left = c.clipRight + 2;
          right = c.clipLeft - 2;
          break;
        case 1:  // left > right
          std::swap(left, right);
          break;
        case 2:  // one pixel
          right = left;
          break;
        case 3:  // across the whole window and beyond
          left = c.clipLeft - pick(0, 3000);
          right = c.clipRight + pick(0, 3000);
          break;
        default:
          break;
      }
      c.rows.push_back({left, right});
    }
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    ExpectAlike(c, static_cast<uint32_t>(rng()));
    if (HasFatalFailure()) return;
  }
}

// The edges' record in the table against every pixel of their walks recorded one at a time:
// x-major and y-major edges, single points, edges reaching above and below the table's rows and
// across the window's columns. The table's bytes and its reached rows must be alike.
TEST_F(SpanRows, EdgesRecordEveryPixelOfTheirWalks) {
  std::mt19937 rng(512);
  auto pick = [&rng](int lo, int hi) {
    return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1));
  };
  runHost_.Invoke(Slot::SetScale, 1);
  for (int trial = 0; trial < 200; ++trial) {
    const int top = pick(-100, 400);
    runHost_.Invoke(Slot::SetClipWindow, pick(-100, 100), top, pick(500, 1100), top + 500);
    runHost_.Invoke(Slot::SetOrigin, 0, 0);
    runHost_.MakeCurrent();
    const int edges = pick(1, 6);
    std::vector<int> ends;
    for (int k = 0; k < 4 * edges; ++k)
      ends.push_back(k % 2 == 0 ? pick(-300, 1300) : pick(-200, 1000));
    if (trial % 5 == 0) ends[2] = ends[0], ends[3] = ends[1];
    if (trial % 7 == 0) ends[3] = ends[1];
    std::vector<uint8_t> bytes[2];
    SpanTable tables[2];
    for (int way = 0; way < 2; ++way) {
      SpanTable& table = tables[way];
      ASSERT_TRUE(BeginSpanTable(table, SpanBottomBound()));
      for (int e = 0; e < edges; ++e) {
        const int16_t x0 = static_cast<int16_t>(ends[4 * e]),
                      y0 = static_cast<int16_t>(ends[4 * e + 1]);
        const int16_t x1 = static_cast<int16_t>(ends[4 * e + 2]),
                      y1 = static_cast<int16_t>(ends[4 * e + 3]);
        if (way == 0) {
          RecordSpanEdge(table, x0, y0, x1, y1);
        } else {
          WalkLine(x0, y0, x1, y1, [&table](int32_t x, int32_t y, uint8_t) {
            RecordSpanPoint(table, static_cast<int16_t>(x), static_cast<int16_t>(y));
          });
        }
      }
      for (uint16_t at = 0; at < 0x4000; ++at) bytes[way].push_back(platform::Peek8(table.seg, at));
    }
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    ASSERT_EQ(tables[0].firstReached, tables[1].firstReached);
    ASSERT_EQ(tables[0].lastReached, tables[1].lastReached);
    ASSERT_TRUE(bytes[0] == bytes[1]);
  }
}

}  // namespace
}  // namespace wd::test
