// Filled boxes: the whole screen against memset of the plane bytes it changes (the physical
// limit), and random rectangles against pixman_fill on an 8-bit image; each against the plain
// loop of spans in colour 15.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <vector>

#include "bench/workload.h"

namespace wd::bench {
namespace {

constexpr uint32_t kScreenPlaneBytes = 768 * 128;

// Case 1: one FillBox over the screen changes all 98,304 bytes of each of the four planes.
class FillScreen : public Workload {
 public:
  FillScreen() : planes_(4 * kScreenPlaneBytes) {}
  int Calls() const override { return 1; }
  void RunDriver(DriverRig& rig) override { rig.Call(Slot::FillBox, {0, 0, 1023, 767}); }
  void RunPeer() override {
    for (int p = 0; p < 4; ++p)
      std::memset(planes_.data() + p * kScreenPlaneBytes, 0xFF, kScreenPlaneBytes);
    benchmark::DoNotOptimize(planes_.data());
    benchmark::ClobberMemory();
  }
  // The driver's fill replaces every cell, so the loop stores them (no read, no OR).
  void RunLoop(CellScreen& screen) override { screen.FillBox(0, 0, 1023, 767, ColorCells(15)); }

 private:
  std::vector<uint8_t> planes_;
};

struct Rect {
  int x0, y0, x1, y1;
};

// Case 4: 1,000 rectangles with sides of 1 to 256 pixels, wholly on the screen.
class FillRects : public Workload {
 public:
  FillRects() : bits_(1024 * 768 / 4) {
    Dice dice(4);
    for (int i = 0; i < 1000; ++i) {
      const int w = dice.Uniform(1, 256), h = dice.Uniform(1, 256);
      const int x = dice.Uniform(0, 1024 - w), y = dice.Uniform(0, 768 - h);
      rects_.push_back({x, y, x + w - 1, y + h - 1});
    }
  }
  int Calls() const override { return static_cast<int>(rects_.size()); }
  void RunDriver(DriverRig& rig) override {
    for (const Rect& r : rects_)
      rig.Call(Slot::FillBox,
               {DriverRig::W(r.x0), DriverRig::W(r.y0), DriverRig::W(r.x1), DriverRig::W(r.y1)});
  }
  void RunPeer() override {
    for (const Rect& r : rects_)
      pixman_fill(bits_.data(), 1024 / 4, 8, r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1, 0x0F);
    benchmark::DoNotOptimize(bits_.data());
    benchmark::ClobberMemory();
  }
  void RunLoop(CellScreen& screen) override {
    for (const Rect& r : rects_) screen.FillBox(r.x0, r.y0, r.x1, r.y1, ColorCells(15));
  }

 private:
  std::vector<Rect> rects_;
  std::vector<uint32_t> bits_;
};

const bool kFillScreen =
    RegisterWorkload("C1_FillScreen", "memset", [] { return std::make_unique<FillScreen>(); });
const bool kFillRects =
    RegisterWorkload("C4_FillRects", "pixman_fill", [] { return std::make_unique<FillRects>(); });

}  // namespace
}  // namespace wd::bench
