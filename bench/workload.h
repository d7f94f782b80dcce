// A benchmark case: a driver workload made of entry calls, and the same work done by its peer
// (memset, memcpy, pixman or cairo). The benchmark binary times the two side by side in one run;
// the counting binary runs the driver side once under callgrind.
#pragma once

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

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
  // The peer side, on the peer's own surface.
  virtual void RunPeer() = 0;
};

struct WorkloadInfo {
  std::string name;
  std::string peer;  // what the driver is measured against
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

}  // namespace wd::bench
