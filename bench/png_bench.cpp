// Writing the PNG, timed apart from drawing: the screen after the dense schematic redraw,
// encoded as `wd1024 render` writes it (packed from display memory and compressed), against
// the redraw itself, in turns. The argument is the number of threads the writer may use (0: one
// a processor). Counters, medians over the iterations: draw_us, png_us, and png_share, the PNG's
// part of a render that draws that schematic once and writes it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/timing.h"
#include "bench/workload.h"
#include "tools/output/png_writer.h"

namespace wd::bench {
namespace {

using Clock = std::chrono::steady_clock;

void BM_PngOfSchematic(benchmark::State& state) {
  const auto threads = static_cast<unsigned>(state.range(0));
  DriverRig rig;
  std::unique_ptr<Workload> schematic = FindWorkload("C7_Schematic").make();
  schematic->Prepare(rig);
  std::vector<double> draws, encodes, shares;
  size_t bytes = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    schematic->RunDriver(rig);
    const auto t1 = Clock::now();
    std::vector<uint8_t> png = tools::EncodePngRows(tools::ScreenPngRows(rig.adapter()), threads);
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(png.data());
    bytes = png.size();
    const double draw = std::chrono::duration<double>(t1 - t0).count();
    const double encode = std::chrono::duration<double>(t2 - t1).count();
    draws.push_back(draw);
    encodes.push_back(encode);
    shares.push_back(encode / (encode + draw));
    state.SetIterationTime(encode);
  }
  state.counters["draw_us"] = Median(draws) * 1e6;
  state.counters["png_us"] = Median(encodes) * 1e6;
  state.counters["png_share"] = Median(shares);
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PngOfSchematic)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wd::bench
