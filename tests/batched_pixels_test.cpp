// The driver's batched window writes against the plain accesses they stand for, on two PCs that
// start alike: the pixels of a walk through a batch of latched writes (GatheredPixels) against
// one latched write each (DirectPixels), and a box's rows as two-dimensional runs (WriteRows)
// against one span and one row step at a time. Display memory, latches, counters, the driver's
// bank state and the port-write trace must end alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "display/addressing.h"
#include "display/registers.h"
#include "display/span_writer.h"
#include "host/harness.h"
#include "machine/pc.h"
#include "shapes/oval.h"

namespace wd::test {
namespace {

class TwoDrivers : public ::testing::Test {
 protected:
  TwoDrivers() : runHost_(runPc_), loopHost_(loopPc_) {
    for (host::Harness* h : {&runHost_, &loopHost_}) h->Handshake();
  }

  // Both PCs with the same display memory and driver state, under one of the driver's ways of
  // writing a colour, the trace on and the counters at zero.
  void StartAlike(std::mt19937& rng) {
    const uint32_t seed = static_cast<uint32_t>(rng());
    const int mode = static_cast<int>(rng() % 4);
    const uint16_t colour = static_cast<uint16_t>(rng() % 16);
    const bool upper = rng() % 2 == 0;
    for (auto [pc, h] : {std::pair{&runPc_, &runHost_}, std::pair{&loopPc_, &loopHost_}}) {
      std::mt19937 cells(seed);
      for (uint32_t a = 0; a < pc->adapter.PlaneBytes(); ++a) pc->adapter.SetCell(a, cells());
      h->MakeCurrent();
      OpenAndSetUp(*h, mode, colour);
      h->MakeCurrent();
      if (mode == 3) {
        PresetErase();
      } else {
        PresetDraw();
      }
      if (upper) SelectUpperHalf();
      pc->adapter.ResetCounters();
      pc->adapter.ClearTrace();
      pc->adapter.EnableTrace(true);
    }
  }

  void ExpectAlike() {
    const machine::Adapter& a = runPc_.adapter;
    const machine::Adapter& b = loopPc_.adapter;
    ASSERT_EQ(a.Trace(), b.Trace());
    ASSERT_EQ(a.Latches(), b.Latches());
    ASSERT_EQ(a.Counters().windowReads, b.Counters().windowReads);
    ASSERT_EQ(a.Counters().windowWrites, b.Counters().windowWrites);
    ASSERT_EQ(runHost_.State().display.BankState, loopHost_.State().display.BankState);
    ASSERT_TRUE(a.Memory() == b.Memory());
  }

  machine::Pc runPc_, loopPc_;
  host::Harness runHost_, loopHost_;

 private:
  static void OpenAndSetUp(host::Harness& h, int mode, uint16_t colour) {
    const host::FarAddr capSeg = h.Alloc(2);
    const host::FarAddr status = h.Alloc(1);
    h.Invoke(Slot::OpenGraphics, capSeg, 1, status);
    h.Invoke(Slot::SetColor, int{colour});
    if (mode == 1) h.Invoke(Slot::SetXorMode);
    if (mode == 2) h.Invoke(Slot::SetXorMonoMode);
  }
};

// Pixels as lines and curves make them: the next one a step away in any direction, now and then
// a jump, rows on both sides of 511/512, the dash pattern's 00h among them, and more pixels than
// one batch holds.
TEST_F(TwoDrivers, GatheredPixelsAreTheLatchedWritesOneAtATime) {
  std::mt19937 rng(1024);
  for (int trial = 0; trial < 300; ++trial) {
    StartAlike(rng);
    struct Pixel {
      int x, y;
      uint8_t pattern;
    };
    std::vector<Pixel> pixels;
    int x = static_cast<int>(rng() % 1024), y = static_cast<int>(490 + rng() % 40);
    const int count = static_cast<int>(rng() % 400);
    for (int k = 0; k < count; ++k) {
      if (rng() % 20 == 0) {
        x = static_cast<int>(rng() % 1024);
        y = static_cast<int>(rng() % 768);
      } else {
        x = std::clamp(x + static_cast<int>(rng() % 3) - 1, 0, 1023);
        y = std::clamp(y + static_cast<int>(rng() % 3) - 1, 0, 767);
      }
      pixels.push_back({x, y, static_cast<uint8_t>(rng() % 4 == 0 ? 0x00 : 0xFF)});
    }
    const FirstHalf first = trial % 2 == 0 ? FirstHalf::kForced : FirstHalf::kAsShown;
    runHost_.MakeCurrent();
    {
      GatheredPixels gathered(first);
      for (const Pixel& p : pixels) gathered.Plot(p.x, p.y, p.pattern);
    }
    loopHost_.MakeCurrent();
    DirectPixels direct(first);
    for (const Pixel& p : pixels) direct.Plot(p.x, p.y, p.pattern);
    SCOPED_TRACE(::testing::Message() << "trial " << trial << " count " << count);
    ExpectAlike();
  }
}

// Boxes of every width class (within one byte, starting or ending on a byte, whole rows) above,
// below and across row 511/512.
TEST_F(TwoDrivers, WriteRowsIsOneSpanAndOneRowStepAtATime) {
  std::mt19937 rng(768);
  for (int trial = 0; trial < 300; ++trial) {
    StartAlike(rng);
    int x0 = static_cast<int>(rng() % 1024), x1 = static_cast<int>(rng() % 1024);
    if (trial % 5 == 0) x1 = x0 + static_cast<int>(rng() % 8);
    if (trial % 7 == 0) x0 &= ~7;
    if (trial % 3 == 0) x1 |= 7;
    x1 = std::min(x1, 1023);
    if (x0 > x1) std::swap(x0, x1);
    int y0 = static_cast<int>(rng() % 768), y1 = static_cast<int>(rng() % 768);
    if (trial % 4 == 0) y1 = static_cast<int>(511 + rng() % 3), y0 = static_cast<int>(rng() % 513);
    if (y0 > y1) std::swap(y0, y1);
    const uint8_t flip = trial % 2 == 0 ? 0x00 : 0xFF;
    runHost_.MakeCurrent();
    WriteRows(x0, y0, x1, y1, flip);
    loopHost_.MakeCurrent();
    WindowPos row = AddressPixel(x0, y0);
    for (int y = y0;; ++y) {
      WriteSpan(row, x0, x1, flip);
      if (y == y1) break;
      row.Down();
    }
    SCOPED_TRACE(::testing::Message()
                 << "trial " << trial << " x " << x0 << ".." << x1 << " y " << y0 << ".." << y1);
    ExpectAlike();
  }
}

// An outline whose box lies in the clip window and on the screen, plotted from the centre's
// screen position (walked by the platform where the box lies in one half), against each of its
// points' eight reflections through one latched write each: at the screen's and the clip
// window's edges, in each half, ending on or crossing rows 511/512 (where the pixels are gathered
// instead), radius 1, 2 and large, and wide and tall ovals. A box one pixel past an edge, and
// radius 0, do not qualify and draw nothing.
TEST_F(TwoDrivers, OctantsInsideAreTheReflectionsOneAtATime) {
  struct Window {
    int16_t left, top, right, bottom, originX, originY;
  };
  constexpr Window kScreen{0, 0, 1023, 767, 0, 0};
  constexpr Window kClip{100, 40, 500, 560, 7, 3};
  struct Case {
    Window w;
    int16_t x, y, r, sx, sy;
    bool inside;
  };
  const Case kCases[] = {
      {kScreen, 1, 1, 1, 0, 0, true},       {kScreen, 2, 765, 2, 0, 0, true},
      {kScreen, 40, 40, 40, 0, 0, true},    {kScreen, 983, 727, 40, 0, 0, true},
      {kScreen, 1013, 20, 5, 5, 0, true},   {kScreen, 20, 757, 5, 0, 5, true},
      {kScreen, 300, 506, 5, 0, 0, true},   {kScreen, 300, 517, 5, 0, 0, true},
      {kScreen, 300, 507, 5, 0, 0, true},   {kScreen, 300, 511, 1, 0, 0, true},
      {kScreen, 300, 512, 1, 0, 0, true},   {kScreen, 300, 500, 10, 0, 5, true},
      {kScreen, 511, 255, 255, 0, 0, true}, {kScreen, 511, 640, 126, 0, 1, true},
      {kScreen, 511, 383, 383, 0, 0, true}, {kScreen, 700, 400, 300, 20, 0, true},
      {kClip, 101, 41, 1, 0, 0, true},      {kClip, 490, 550, 10, 0, 0, true},
      {kClip, 300, 300, 200, 0, 0, true},   {kClip, 120, 300, 10, 10, 0, true},
      {kClip, 300, 515, 5, 0, 40, true},    {kClip, 110, 300, 10, 0, 0, true},
      {kScreen, 0, 100, 1, 0, 0, false},    {kScreen, 1023, 100, 1, 0, 0, false},
      {kScreen, 100, 767, 2, 0, 0, false},  {kClip, 109, 300, 10, 0, 0, false},
      {kClip, 300, 551, 10, 0, 0, false},   {kClip, 300, 300, 201, 0, 0, false},
      {kScreen, 100, 100, 0, 0, 0, false},
  };
  std::mt19937 rng(2048);
  for (const Case& c : kCases) {
    StartAlike(rng);
    for (host::Harness* h : {&runHost_, &loopHost_}) {
      h->MakeCurrent();
      DrawState& v = DrawVars();
      v.Scale = 1;
      v.ClipLeft = c.w.left, v.ClipTop = c.w.top, v.ClipRight = c.w.right;
      v.ClipBottom = c.w.bottom, v.OriginX = c.w.originX, v.OriginY = c.w.originY;
      v.CurX = c.x, v.CurY = c.y;
    }
    SCOPED_TRACE(::testing::Message() << "circle at " << c.x << "," << c.y << " r " << c.r
                                      << " shift " << c.sx << "," << c.sy);
    runHost_.MakeCurrent();
    ASSERT_EQ(PlotOctantsInside(c.r, c.sx, c.sy), c.inside);
    loopHost_.MakeCurrent();
    if (c.inside) {
      const int cx = c.x - c.w.left + c.w.originX, cy = c.y - c.w.top + c.w.originY;
      DirectPixels direct(FirstHalf::kAsShown);
      WalkCircle(
          c.r,
          [&](int16_t a, int16_t b) {
            EightWay(a, b, c.sx, c.sy, [&](int32_t dx, int32_t dy) {
              direct.Plot(cx + static_cast<int>(dx), cy + static_cast<int>(dy), 0xFF);
            });
          },
          [](int16_t, int16_t) {});
    }
    ExpectAlike();
  }
}

}  // namespace
}  // namespace wd::test
