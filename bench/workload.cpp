/*
 * Keeps one shared list of benchmark cases, appended to by registration and scanned linearly by
 * name.
 */
#include "bench/workload.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace wd::bench {

std::vector<WorkloadInfo>& Workloads() {
  // Built on first call, so static initialisers in other files can register in any order.
  static std::vector<WorkloadInfo> all;
  return all;
}

const std::vector<WorkloadInfo>& SortedWorkloads() {
  std::vector<WorkloadInfo>& all = Workloads();
  // Reorders the shared list itself, so a reference from FindWorkload may afterwards name another
  // case.
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return all;
}

bool RegisterWorkload(std::string name, std::string peer,
                      std::function<std::unique_ptr<Workload>()> make) {
  Workloads().push_back({std::move(name), std::move(peer), std::move(make)});
  return true;
}

const WorkloadInfo& FindWorkload(std::string_view name) {
  for (const WorkloadInfo& info : Workloads())
    if (info.name == name) return info;
  throw std::runtime_error("no bench case " + std::string(name));
}

}  // namespace wd::bench
