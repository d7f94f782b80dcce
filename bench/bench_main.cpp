// The benchmark binary: every registered case timed against its peer and its plain loop in the
// same run, plus the benchmarks other files define with BENCHMARK().
//
// Each side is timed by the thread's CPU time, so time the scheduler gives to other processes on
// a shared machine is not counted. The sides take turns in blocks: one benchmark iteration is a
// round of a driver block, a peer block and a loop block, each one untimed run (which brings the
// side's own data back into the caches, as if it ran in a program of its own) and then enough
// timed runs to last a few milliseconds. The counters are medians over the rounds: of each
// side's time per run, and of the ratios within a round, whose sides ran a few milliseconds
// apart.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "bench/timing.h"
#include "bench/workload.h"

namespace wd::bench {
namespace {

constexpr double kBlockSeconds = 0.004;

struct Side {
  explicit Side(std::function<void()> f) : run(std::move(f)) {}
  std::function<void()> run;
  int runsPerBlock = 1;
  std::vector<double> secondsPerRun;  // one per round

  // Sized from one timed run, after the warm-up.
  void Calibrate() {
    const double t0 = ThreadSeconds();
    run();
    const double once = std::max(ThreadSeconds() - t0, 1e-7);
    runsPerBlock = std::max(1, static_cast<int>(std::ceil(kBlockSeconds / once)));
  }
  void Block() {
    run();
    const double t0 = ThreadSeconds();
    for (int i = 0; i < runsPerBlock; ++i) run();
    secondsPerRun.push_back((ThreadSeconds() - t0) / runsPerBlock);
  }
};

std::vector<double> Ratios(const Side& a, const Side& b) {
  std::vector<double> r;
  for (size_t i = 0; i < a.secondsPerRun.size() && i < b.secondsPerRun.size(); ++i)
    r.push_back(a.secondsPerRun[i] / b.secondsPerRun[i]);
  return r;
}

// Visible cells in which the plain loop's screen differs from the driver's.
double LoopDifference(const machine::Adapter& adapter, const CellScreen& screen) {
  double differ = 0;
  for (uint32_t a = 0; a < CellScreen::kScreenCells; ++a)
    differ += adapter.Memory()[a] != screen.cells()[a];
  return differ;
}

void RunPaired(benchmark::State& state, const WorkloadInfo& info) {
  DriverRig rig;
  std::unique_ptr<Workload> work = info.make();
  work->Prepare(rig);
  CellScreen screen;
  std::copy(rig.adapter().Memory().begin(), rig.adapter().Memory().end(), screen.cells().begin());
  // The first run of each side: the adapter's counters, and the same pixels on both screens.
  rig.adapter().ResetCounters();
  work->RunDriver(rig);
  const machine::AdapterCounters c = rig.adapter().Counters();
  work->RunLoop(screen);
  const double loopDiff = LoopDifference(rig.adapter(), screen);
  const bool hasPeer = !info.peer.empty();
  if (hasPeer) work->RunPeer();

  Side driver([&] { work->RunDriver(rig); });
  Side peer([&] { work->RunPeer(); });
  Side loop([&] { work->RunLoop(screen); });
  driver.Calibrate();
  if (hasPeer) peer.Calibrate();
  loop.Calibrate();
  for (auto _ : state) {
    driver.Block();
    if (hasPeer) peer.Block();
    loop.Block();
    state.SetIterationTime(driver.secondsPerRun.back());
  }
  const double calls = work->Calls();
  state.counters["driver_us"] = Median(driver.secondsPerRun) * 1e6;
  state.counters["loop_us"] = Median(loop.secondsPerRun) * 1e6;
  state.counters["loop_ratio"] = Median(Ratios(driver, loop));
  state.counters["loop_diff"] = loopDiff;
  if (hasPeer) {
    state.counters["peer_us"] = Median(peer.secondsPerRun) * 1e6;
    state.counters["ratio"] = Median(Ratios(driver, peer));
  }
  state.counters["reads/call"] = static_cast<double>(c.windowReads) / calls;
  state.counters["writes/call"] = static_cast<double>(c.windowWrites) / calls;
  state.counters["ports/call"] = static_cast<double>(c.portWrites) / calls;
  state.SetLabel(hasPeer ? "vs " + info.peer + " and loop" : "vs loop");
}

void RegisterPairedCases() {
  const int rounds = Rounds(11);
  for (const WorkloadInfo& info : SortedWorkloads()) {
    benchmark::RegisterBenchmark(info.name.c_str(),
                                 [&info](benchmark::State& s) { RunPaired(s, info); })
        ->UseManualTime()
        ->Iterations(rounds)
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace
}  // namespace wd::bench

int main(int argc, char** argv) {
  return wd::bench::BenchmarkMain(argc, argv, wd::bench::RegisterPairedCases);
}
