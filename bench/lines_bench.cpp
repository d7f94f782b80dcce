// Lines and boxes as the host calls them: a full-screen FillBox, 10,000 random clipped Line
// calls and 10,000 DashedLine calls per iteration. Reported per case: pixels per second and the
// stand-in adapter's window accesses (reads + writes) and port writes per entry call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench/rig.h"
#include "driver/entry_table.h"
#include "host/harness.h"
#include "machine/pc.h"

namespace {

using wd::Slot;

using Rig = wd::bench::DriverRig;

struct Seg {
  int x0, y0, x1, y1;
};

// End points from a range wider than the clip window, so that most lines are clipped on one
// side or both. Axis-parallel lines are left out: every pixel of a slanted line is then one
// latched write, so the window writes count the pixels.
std::vector<Seg> RandomSlantedLines(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> x(-300, 1323), y(-200, 967);
  std::vector<Seg> segs;
  while (static_cast<int>(segs.size()) < count) {
    const Seg s{x(rng), y(rng), x(rng), y(rng)};
    if (s.x0 != s.x1 && s.y0 != s.y1) segs.push_back(s);
  }
  return segs;
}

void Report(benchmark::State& state, const wd::machine::AdapterCounters& n, double pixels,
            double calls) {
  state.counters["pixels_per_second"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate);
  state.counters["window_accesses_per_call"] =
      static_cast<double>(n.windowReads + n.windowWrites) / calls;
  state.counters["port_writes_per_call"] = static_cast<double>(n.portWrites) / calls;
}

void BM_FillBoxFullScreen(benchmark::State& state) {
  Rig rig;
  rig.pc().adapter.ResetCounters();
  double calls = 0;
  for (auto _ : state) {
    rig.host().Invoke(Slot::FillBox, 0, 0, 1023, 767);
    ++calls;
  }
  Report(state, rig.pc().adapter.Counters(), calls * 1024 * 768, calls);
}
BENCHMARK(BM_FillBoxFullScreen)->Unit(benchmark::kMicrosecond);

template <Slot kSlot>
void BM_RandomLines(benchmark::State& state) {
  Rig rig;
  // A clip window inside the screen, moved by the origin.
  rig.host().Invoke(Slot::SetClipWindow, 100, 80, 923, 687);
  rig.host().Invoke(Slot::SetOrigin, 100, 80);
  const std::vector<Seg> segs = RandomSlantedLines(10000, 1991);
  rig.pc().adapter.ResetCounters();
  double calls = 0;
  for (auto _ : state) {
    for (const Seg& s : segs) rig.host().Invoke(kSlot, s.x0, s.y0, s.x1, s.y1);
    calls += static_cast<double>(segs.size());
  }
  // Every pixel position of a slanted line, solid or dashed, is one latched write; for dashed
  // lines this counts the positions walked, half of which the pattern leaves off.
  const auto& n = rig.pc().adapter.Counters();
  Report(state, n, static_cast<double>(n.windowWrites), calls);
}
BENCHMARK(BM_RandomLines<Slot::Line>)->Name("BM_Line_10000_Random")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomLines<Slot::DashedLine>)
    ->Name("BM_DashedLine_10000_Random")
    ->Unit(benchmark::kMillisecond);

}  // namespace
