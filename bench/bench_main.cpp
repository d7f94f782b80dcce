// The benchmark binary: every registered case timed against its peer in the same run, plus the
// benchmarks other files define with BENCHMARK().
//
// Each iteration runs the driver side and then the peer side and times both; the iteration time
// reported is the driver's, and the counters give the ratio of the two sums, the peer's time per
// iteration and the stand-in's window reads, window writes and port writes per entry call.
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
  // One untimed round of each side warms the caches, the glyph cache and the allocator.
  work->RunDriver(rig);
  work->RunPeer();
  rig.adapter().ResetCounters();
  double driverSeconds = 0;
  double peerSeconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    work->RunDriver(rig);
    const auto t1 = Clock::now();
    work->RunPeer();
    const auto t2 = Clock::now();
    const double driver = std::chrono::duration<double>(t1 - t0).count();
    driverSeconds += driver;
    peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(driver);
  }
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
