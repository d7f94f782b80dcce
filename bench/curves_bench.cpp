// Curves as the host calls them: 1,000 outlined and 1,000 filled ovals, 1,000 wide lines of pen
// width 9 at random angles (square and round ends) and 1,000 arcs per iteration. Reported per
// case: pixels per second (the pixels each figure covers when drawn alone, counted once before
// timing), and the stand-in adapter's window accesses and port writes per entry call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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

// One entry call with its arguments, and the screen box it can touch.
struct Figure {
  // Selects the entry that Draw invokes, so the number and order of args must match what that
  // entry is given there.
  Slot slot;
  std::vector<int> args;
  // Inclusive edges in screen pixels, which may lie beyond the screen; CoveredPixels clamps them
  // before it reads.
  int left, top, right, bottom;
};

// Invoke takes its arguments one by one, so the vector's size picks the call: 5 for DrawOval, 6
// for WideLine. Any other size takes the default branch, which reads a[0] to a[7] and so needs at
// least the 8 values of DrawArc.
void Draw(Rig& rig, const Figure& f) {
  const auto& a = f.args;
  switch (a.size()) {
    case 5:
      rig.host().Invoke(f.slot, a[0], a[1], a[2], a[3], a[4]);
      break;
    case 6:
      rig.host().Invoke(f.slot, a[0], a[1], a[2], a[3], a[4], a[5]);
      break;
    default:
      rig.host().Invoke(f.slot, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
      break;
  }
}

// The pixels the figures cover, each drawn alone on a cleared screen.
double CoveredPixels(Rig& rig, const std::vector<Figure>& figures) {
  double total = 0;
  for (const Figure& f : figures) {
    Draw(rig, f);
    // A wide line from y = 707 can have a bottom of 833, which is cut to 767 here.
    for (int y = std::max(f.top, 0); y <= std::min(f.bottom, 767); ++y) {
      for (int x = std::max(f.left, 0); x <= std::min(f.right, 1023); ++x) {
        if (rig.pc().adapter.Pixel(x, y) != 0) {
          ++total;
          // Erasing while counting leaves a cleared screen for the next figure. A pixel outside
          // the figure's box would be missed and stay lit, and a later figure whose box holds it
          // would count it.
          rig.pc().adapter.SetPixel(x, y, 0);
        }
      }
    }
  }
  return total;
}

void Run(benchmark::State& state, const std::vector<Figure>& figures) {
  Rig rig;
  const double pixelsPerPass = CoveredPixels(rig, figures);
  // The counting pass also draws through the adapter, so the counters restart here to hold only
  // the timed calls.
  rig.pc().adapter.ResetCounters();
  double calls = 0;
  for (auto _ : state) {
    for (const Figure& f : figures) Draw(rig, f);
    calls += static_cast<double>(figures.size());
  }
  const auto& n = rig.pc().adapter.Counters();
  // Calls over figures gives the passes: 3,000 calls of 1,000 figures are 3 times pixelsPerPass,
  // which kIsRate divides by the elapsed time. Overlapped pixels count again for each figure.
  state.counters["pixels_per_second"] = benchmark::Counter(
      pixelsPerPass * calls / static_cast<double>(figures.size()), benchmark::Counter::kIsRate);
  state.counters["window_accesses_per_call"] =
      static_cast<double>(n.windowReads + n.windowWrites) / calls;
  state.counters["port_writes_per_call"] = static_cast<double>(n.portWrites) / calls;
}

std::vector<Figure> RandomOvals(int fill, uint32_t seed) {
  std::mt19937 rng(seed);
  // A centre at least 40 from each edge and a radius of at most 40 keep every oval within 0..1023
  // by 0..767.
  std::uniform_int_distribution<int> x(40, 983), y(40, 727), r(2, 40), shape(0, 2);
  std::vector<Figure> out;
  for (int i = 0; i < 1000; ++i) {
    const int cx = x(rng), cy = y(rng), a = r(rng);
    const int kind = shape(rng);  // circle, wide, tall
    // The shorter radius is a / 2 + 1: 40 gives 21, while 2 gives 2, still a circle.
    const int rx = kind == 2 ? a / 2 + 1 : a, ry = kind == 1 ? a / 2 + 1 : a;
    out.push_back({Slot::DrawOval, {cx, cy, rx, ry, fill}, cx - rx, cy - ry, cx + rx, cy + ry});
  }
  return out;
}

std::vector<Figure> RandomWideLines(int mode, uint32_t seed) {
  std::mt19937 rng(seed);
  // Only the start point is sure to be on the screen: x = 963 with length 120 at angle 0 ends at
  // 1083.
  std::uniform_int_distribution<int> x(60, 963), y(60, 707), len(10, 120);
  std::uniform_real_distribution<double> angle(0, 2 * M_PI);
  std::vector<Figure> out;
  for (int i = 0; i < 1000; ++i) {
    const int x0 = x(rng), y0 = y(rng), l = len(rng);
    const double t = angle(rng);
    const int x1 = x0 + static_cast<int>(std::lround(l * std::cos(t)));
    const int y1 = y0 + static_cast<int>(std::lround(l * std::sin(t)));
    // The box adds 6 pixels around the end points for the pen, whose half width is 4.5.
    out.push_back({Slot::WideLine,
                   {x0, y0, x1, y1, 9, mode},
                   std::min(x0, x1) - 6,
                   std::min(y0, y1) - 6,
                   std::max(x0, x1) + 6,
                   std::max(y0, y1) + 6});
  }
  return out;
}

std::vector<Figure> RandomArcs(uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> x(100, 923), y(100, 667), r(5, 70), w(1, 15), d(-100, 100);
  std::vector<Figure> out;
  for (int i = 0; i < 1000; ++i) {
    const int cx = x(rng), cy = y(rng), radius = r(rng), width = w(rng);
    // Both direction points on one side, so that every arc is drawn.
    const int side = (i & 1) ? 1 : -1;
    // The added 1 keeps both offsets off zero, at 1 to 101 pixels from the centre's column.
    const int dx1 = side * (1 + std::abs(d(rng))), dx2 = side * (1 + std::abs(d(rng)));
    // An even width is taken as the next odd one: radius 70 and width 14 give 70 + 15 - 1 = 84, so
    // even the largest box stays on the screen.
    const int ro = radius + (width | 1) - 1;
    out.push_back({Slot::DrawArc,
                   {cx, cy, cx + dx1, cy + d(rng), cx + dx2, cy + d(rng), radius, width},
                   cx - ro,
                   cy - ro,
                   cx + ro,
                   cy + ro});
  }
  return out;
}

// Fixed seeds give the same figures each time the library calls the function again to settle its
// iteration count.
void BM_OvalOutlined(benchmark::State& state) { Run(state, RandomOvals(0, 11)); }
void BM_OvalFilled(benchmark::State& state) { Run(state, RandomOvals(1, 12)); }
void BM_WideLineSquareEnds(benchmark::State& state) { Run(state, RandomWideLines(1, 13)); }
void BM_WideLineRoundEnds(benchmark::State& state) { Run(state, RandomWideLines(2, 14)); }
void BM_Arc(benchmark::State& state) { Run(state, RandomArcs(15)); }

BENCHMARK(BM_OvalOutlined)->Name("BM_DrawOval_1000_Outlined")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OvalFilled)->Name("BM_DrawOval_1000_Filled")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideLineSquareEnds)
    ->Name("BM_WideLine_1000_Width9_SquareEnds")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideLineRoundEnds)
    ->Name("BM_WideLine_1000_Width9_RoundEnds")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arc)->Name("BM_DrawArc_1000")->Unit(benchmark::kMillisecond);

}  // namespace
