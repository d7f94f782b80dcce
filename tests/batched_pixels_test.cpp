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

}  // namespace
}  // namespace wd::test
