// A benchmark case: a driver workload made of entry calls, the same work done by its peer
// (memset, memcpy, pixman or cairo), and the best-case plain loop writing the same pixels into
// the adapter's own cell layout. The benchmark binary times the three side by side in one run;
// the counting binary runs each once under callgrind.
#pragma once

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/cell_screen.h"
#include "bench/rig.h"

namespace wd::bench {

class Workload {
 public:
  virtual ~Workload() = default;
  // Entry calls one RunDriver makes, for the per-call counters.
  virtual int Calls() const = 0;
  // Once, before the first run: host memory the calls point at, the screen's first contents.
  virtual void Prepare(DriverRig& /*rig*/) {}
  // The driver side, through the host harness.
  virtual void RunDriver(DriverRig& rig) = 0;
  // The peer side, on the peer's own surface; cases without a library peer leave it empty.
  virtual void RunPeer() {}
  // The best-case plain loop: the same pixels as RunDriver, written into `screen`, which starts
  // as a copy of the display memory after Prepare.
  virtual void RunLoop(CellScreen& screen) = 0;
};

struct WorkloadInfo {
  std::string name;
  std::string peer;  // what the driver is measured against; empty: the plain loop alone
  std::function<std::unique_ptr<Workload>()> make;
};

// Seeded draws for the cases' random primitives: the same run every time.
class Dice {
 public:
  explicit Dice(uint32_t seed) : rng_(seed) {}
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Coin() { return Uniform(0, 1) == 1; }

 private:
  std::mt19937 rng_;
};

// Cases register themselves at start-up; SortedWorkloads lists them by name, once start-up is
// over.
std::vector<WorkloadInfo>& Workloads();
const std::vector<WorkloadInfo>& SortedWorkloads();
bool RegisterWorkload(std::string name, std::string peer,
                      std::function<std::unique_ptr<Workload>()> make);
// The case of that name; throws std::runtime_error for none.
const WorkloadInfo& FindWorkload(std::string_view name);

}  // namespace wd::bench
