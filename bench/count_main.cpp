// The counting binary behind `make bench-count`: runs one case once on each side under
// callgrind, with collection switched on only around that run, and prints the stand-in's
// counters for the driver's run. bench/count.sh reads the instruction totals of the dumps and
// divides.
//
//   wd_bench_count            lists the cases
//   wd_bench_count NAME       runs case NAME: a warm-up round, then the driver run (dump
//                             "driver"), the plain loop (dump "loop") and, if the case has one,
//                             the peer run (dump "peer")
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "bench/workload.h"

namespace wd::bench {
namespace {

int RunCounted(const WorkloadInfo& info) {
  DriverRig rig;
  std::unique_ptr<Workload> work = info.make();
  work->Prepare(rig);
  CellScreen screen;
  const bool hasPeer = !info.peer.empty();
  work->RunDriver(rig);
  work->RunLoop(screen);
  if (hasPeer) work->RunPeer();
  rig.adapter().ResetCounters();
  CALLGRIND_TOGGLE_COLLECT;
  work->RunDriver(rig);
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("driver");
  CALLGRIND_TOGGLE_COLLECT;
  work->RunLoop(screen);
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("loop");
  if (hasPeer) {
    CALLGRIND_TOGGLE_COLLECT;
    work->RunPeer();
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("peer");
  }
  const machine::AdapterCounters& c = rig.adapter().Counters();
  std::printf("%s %s calls=%d reads=%llu writes=%llu ports=%llu\n", info.name.c_str(),
              hasPeer ? info.peer.c_str() : "-", work->Calls(),
              static_cast<unsigned long long>(c.windowReads),
              static_cast<unsigned long long>(c.windowWrites),
              static_cast<unsigned long long>(c.portWrites));
  return 0;
}

}  // namespace
}  // namespace wd::bench

int main(int argc, char** argv) {
  using namespace wd::bench;
  if (argc < 2) {
    for (const WorkloadInfo& info : SortedWorkloads()) std::printf("%s\n", info.name.c_str());
    return 0;
  }
  for (const WorkloadInfo& info : SortedWorkloads())
    if (info.name == argv[1]) return RunCounted(info);
  std::fprintf(stderr, "no case %s\n", argv[1]);
  return 1;
}
