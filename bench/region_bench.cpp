// SaveRegion and RestoreRegion of a 512 x 128 region against memcpy of the same plane bytes,
// row by row in each plane, to an off-screen store and back. Both sides' buffers start on a
// 64-byte boundary (the peer's planes and its store, the loop's cells), so the copies meet the
// same alignment in every run: the screen's rows of the region then start 32 bytes into a line
// (byte 32 of a 128-byte row) and the store's rows on a line.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/workload.h"

namespace wd::bench {
namespace {

constexpr int kX1 = 256, kY1 = 448, kX2 = 767, kY2 = 575;  // rows 448..575 cross row 512
constexpr int kRowBytes = 128, kRegionBytes = (kX2 - kX1 + 1) / 8, kRows = kY2 - kY1 + 1;
constexpr int kPlaneBytes = 128 * 1024;  // a multiple of 64

class Region : public Workload {
 public:
  Region() : planes_(4 * kPlaneBytes, 0x5A), store_(4 * kStoreBytes, 0) {}
  int Calls() const override { return 2; }
  void RunDriver(DriverRig& rig) override {
    rig.Call(Slot::SaveRegion, {kX1, kY1, kX2, kY2});
    rig.Call(Slot::RestoreRegion, {});
  }
  void RunPeer() override {
    for (int p = 0; p < 4; ++p) {
      uint8_t* plane = planes_.data() + p * kPlaneBytes;
      uint8_t* store = store_.data() + p * kStoreBytes;
      for (int r = 0; r < kRows; ++r)
        std::memcpy(store + r * kRegionBytes, plane + (kY1 + r) * kRowBytes + kX1 / 8,
                    kRegionBytes);
    }
    benchmark::ClobberMemory();
    for (int p = 0; p < 4; ++p) {
      uint8_t* plane = planes_.data() + p * kPlaneBytes;
      const uint8_t* store = store_.data() + p * kStoreBytes;
      for (int r = 0; r < kRows; ++r)
        std::memcpy(plane + (kY1 + r) * kRowBytes + kX1 / 8, store + r * kRegionBytes,
                    kRegionBytes);
    }
    benchmark::DoNotOptimize(planes_.data());
    benchmark::ClobberMemory();
  }
  // The plain loop copies the cells, all four planes at once, to the same store and back.
  void RunLoop(CellScreen& screen) override {
    constexpr uint32_t kStore = 0x180E8;
    for (int r = 0; r < kRows; ++r)
      screen.CopyCells((kY1 + r) * kRowBytes + kX1 / 8, kStore + r * kRegionBytes, kRegionBytes);
    for (int r = 0; r < kRows; ++r)
      screen.CopyCells(kStore + r * kRegionBytes, (kY1 + r) * kRowBytes + kX1 / 8, kRegionBytes);
    benchmark::ClobberMemory();
  }

 private:
  static constexpr int kStoreBytes = kRows * kRegionBytes;
  AlignedVector<uint8_t> planes_, store_;
};

const bool kRegion =
    RegisterWorkload("C6_Region", "memcpy", [] { return std::make_unique<Region>(); });

}  // namespace
}  // namespace wd::bench
