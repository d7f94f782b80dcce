// What the benchmark programs share: the thread's CPU time, medians over rounds, the number of
// rounds, and Google Benchmark's main around a function that registers the cases.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace wd::bench {

// Rounds per case: WD_BENCH_ROUNDS, or `fallback`.
inline int Rounds(int fallback) {
  const char* v = std::getenv("WD_BENCH_ROUNDS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : fallback;
}

// The CPU time of this thread, so that time the scheduler gives to other processes on a shared
// machine is not counted.
inline double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline int BenchmarkMain(int argc, char** argv, void (*registerCases)()) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerCases();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace wd::bench
