// The stand-in adapter's runs alone, without the driver: the accesses of a full-screen fill and
// of a region's save and restore, made as the driver makes them today (one run per row, with the
// edge bytes apart) and as two-dimensional runs (one call per box or bank piece). Argument 0 or
// 1: SSE2 or AVX2.
#include <benchmark/benchmark.h>

#include "machine/adapter.h"

namespace wd::machine {
namespace {

// Unlocked, dual bank, OR with all planes, as the driver draws; or the latch copy.
Adapter Drawing(bool latchCopy) {
  Adapter a;
  a.Out16(0x3CE, 0x050F);
  a.Out16(0x3CE, 0x080B);
  a.Out16(0x3C4, 0x0F02);
  a.Out16(0x3CE, latchCopy ? 0x0105 : 0x1003);
  return a;
}

// Times body(adapter) per iteration under the ISA of argument 0.
template <class Body>
void TimeRuns(benchmark::State& state, bool latchCopy, Body body) {
  const bool avx2 = state.range(0) != 0;
  if (Adapter::UseAvx2(avx2) != avx2) {
    state.SkipWithError("no AVX2");
    return;
  }
  Adapter a = Drawing(latchCopy);
  for (auto _ : state) {
    body(a);
    benchmark::ClobberMemory();
  }
  Adapter::UseAvx2(true);
}

// The rows of a box in one bank half, as WriteSpan makes them: the whole bytes as one run, then
// the last byte.
void RowsAsSpans(Adapter& a, uint16_t offset, int rows) {
  for (int r = 0; r < rows; ++r) {
    const uint16_t row = static_cast<uint16_t>(offset + r * 128);
    a.LatchedWriteRun(row, 127, 1, 0xFF);
    (void)a.WindowRead(static_cast<uint16_t>(row + 127));
    a.WindowWrite(static_cast<uint16_t>(row + 127), 0xFF);
  }
}

void BM_Adapter_FillScreen_RowRuns(benchmark::State& state) {
  TimeRuns(state, false, [](Adapter& a) {
    a.Out16(0x3CE, 0x000A);
    RowsAsSpans(a, 0, 512);
    a.Out16(0x3CE, 0x100A);
    RowsAsSpans(a, 0, 256);
  });
}

void BM_Adapter_FillScreen_TwoDimensional(benchmark::State& state) {
  TimeRuns(state, false, [](Adapter& a) {
    a.Out16(0x3CE, 0x000A);
    a.LatchedRowsRun(0, 512, 128, 128, 0xFF, 0xFF, 0xFF);
    a.Out16(0x3CE, 0x100A);
    a.LatchedRowsRun(0, 256, 128, 128, 0xFF, 0xFF, 0xFF);
  });
}

// 512 x 128 pixels at rows 448..575 to the store and back: 128 rows of 64 bytes each way.
constexpr uint16_t kScreenRow = 0x0020, kStore = 0x80E8;

void BM_Adapter_Region_RowRuns(benchmark::State& state) {
  TimeRuns(state, true, [](Adapter& a) {
    for (int r = 0; r < 128; ++r)
      a.CopyRun(static_cast<uint16_t>(kScreenRow + r * 128), static_cast<uint16_t>(kStore + r * 64),
                64);
    for (int r = 0; r < 128; ++r)
      a.CopyRun(static_cast<uint16_t>(kStore + r * 64), static_cast<uint16_t>(kScreenRow + r * 128),
                64);
  });
}

void BM_Adapter_Region_TwoDimensional(benchmark::State& state) {
  TimeRuns(state, true, [](Adapter& a) {
    a.CopyRowsRun(kScreenRow, 128, kStore, 64, 128, 64);
    a.CopyRowsRun(kStore, 64, kScreenRow, 128, 128, 64);
  });
}

BENCHMARK(BM_Adapter_FillScreen_RowRuns)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Adapter_FillScreen_TwoDimensional)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Adapter_Region_RowRuns)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Adapter_Region_TwoDimensional)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wd::machine
