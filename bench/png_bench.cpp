// Writing the PNG, timed apart from drawing: the screen after the dense schematic redraw,
// encoded as `wd1024 render` writes it, against the redraw itself. The share counter is the
// PNG's part of a render that draws that schematic once and writes it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/workload.h"
#include "tools/png_writer.h"

namespace wd::bench {
namespace {

using Clock = std::chrono::steady_clock;

void BM_PngOfSchematic(benchmark::State& state) {
  DriverRig rig;
  std::unique_ptr<Workload> schematic = FindWorkload("C7_Schematic").make();
  schematic->Prepare(rig);
  double drawSeconds = 0, pngSeconds = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    schematic->RunDriver(rig);
    const auto t1 = Clock::now();
    std::vector<uint8_t> png = tools::EncodeScreenPng(rig.adapter());
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(png.data());
    bytes = png.size();
    const double draw = std::chrono::duration<double>(t1 - t0).count();
    const double encode = std::chrono::duration<double>(t2 - t1).count();
    drawSeconds += draw;
    pngSeconds += encode;
    state.SetIterationTime(encode);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["draw_us"] = drawSeconds / n * 1e6;
  state.counters["png_share"] = pngSeconds / (pngSeconds + drawSeconds);
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PngOfSchematic)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wd::bench
