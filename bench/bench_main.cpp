// The benchmark binary: every registered case timed against its peer in the same run, plus the
// benchmarks other files define with BENCHMARK().
//
// A case's iterations time the driver side; then the peer side runs as many times. Each side
// thus runs with its own data in the caches, as it would in a program of its own (run by turns,
// each would find its memory evicted by the other: the screen store and cairo's surface do not
// both fit in a core's L2). The iteration time reported is the driver's; the counters give the
// ratio of the two totals, the peer's time per iteration and the stand-in's window reads, window
// writes and port writes per entry call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/workload.h"

namespace wd::bench {
namespace {

using Clock = std::chrono::steady_clock;

void RunPaired(benchmark::State& state, const WorkloadInfo& info) {
  DriverRig rig;
  std::unique_ptr<Workload> work = info.make();
  work->Prepare(rig);
  // One untimed round of each side fills cairo's glyph cache and the allocators.
  work->RunDriver(rig);
  work->RunPeer();
  rig.adapter().ResetCounters();
  double driverSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    work->RunDriver(rig);
    const double driver = std::chrono::duration<double>(Clock::now() - t0).count();
    driverSeconds += driver;
    state.SetIterationTime(driver);
  }
  // The peer as many times, after the driver: each side runs with its own data in the caches,
  // as it would in a program of its own.
  const auto t1 = Clock::now();
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) work->RunPeer();
  const double peerSeconds = std::chrono::duration<double>(Clock::now() - t1).count();
  const double iterations = static_cast<double>(state.iterations());
  const double calls = iterations * work->Calls();
  const machine::AdapterCounters& c = rig.adapter().Counters();
  state.counters["ratio"] = peerSeconds > 0 ? driverSeconds / peerSeconds : 0;
  state.counters["peer_us"] = peerSeconds / iterations * 1e6;
  state.counters["reads/call"] = static_cast<double>(c.windowReads) / calls;
  state.counters["writes/call"] = static_cast<double>(c.windowWrites) / calls;
  state.counters["ports/call"] = static_cast<double>(c.portWrites) / calls;
  state.SetLabel("vs " + info.peer);
}

void RegisterPairedCases() {
  for (const WorkloadInfo& info : SortedWorkloads()) {
    benchmark::RegisterBenchmark(info.name.c_str(),
                                 [&info](benchmark::State& s) { RunPaired(s, info); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace
}  // namespace wd::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  wd::bench::RegisterPairedCases();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
