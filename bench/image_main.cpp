// The 16-bit image's figures, wd_bench_image (`make bench-image`):
//   Image/Sizes         the code and data WD1024.EXE holds, each against its fixed segment, and
//                       the private stack's peak over one run of every case
//   Image/<case>        every case of wd_bench run on the image on the stand-in PC's x86
//                       processor: guest instructions per call, per window access and per window
//                       write, and the image's time against the native driver's for the same
//                       calls (thread CPU time, medians over the rounds)
//   ImageOneBank/<case> the schematic (C7), the region's save and restore (C6) and the cursor
//                       moves (D3, D4) on a board whose second bank register does not map
//                       (`--no-second-bank`, DOSBox's Paradise adapter), both drivers on it
// The targets: the full-screen fill (C1) at most 4 guest instructions per window byte written,
// the dense schematic (C7) at most 12 per window access, and on the one-bank board within 10 %
// of its figure on the two-bank board.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "bench/workload.h"
#include "driver/image.h"
#include "host/cpu_runner.h"

namespace wd::bench {
namespace {

constexpr uint8_t kStackPaint = 0xCC;

// A symbol's address in the linker's map beside WD1024.EXE ("  a169  a169  0  1  WdCodeEnd = ."),
// or -1.
long MapSymbol(const std::string& symbol) {
  std::string path = host::ImagePath();
  path.replace(path.size() - 4, 4, ".map");
  std::ifstream map(path);
  std::string line;
  while (std::getline(map, line)) {
    if (line.find(symbol + " = .") == std::string::npos) continue;
    std::istringstream fields(line);
    std::string vma;
    fields >> vma;
    return std::strtol(vma.c_str(), nullptr, 16);
  }
  return -1;
}

// The private stack painted, then one run of every case; the peak is how far down the paint
// was overwritten.
double StackPeak() {
  DriverRig rig(host::DriverKind::kImage);
  const host::LinearRange stack = rig.host().PrivateStackRange();
  uint8_t* ram = rig.pc().memory.Ram();
  std::fill(ram + stack.begin, ram + stack.end, kStackPaint);
  for (const WorkloadInfo& info : SortedWorkloads()) {
    std::unique_ptr<Workload> work = info.make();
    work->Prepare(rig);
    work->RunDriver(rig);
  }
  uint32_t low = stack.begin;
  while (low < stack.end && ram[low] == kStackPaint) ++low;
  return static_cast<double>(stack.end - low);
}

void Sizes(benchmark::State& state) {
  double peak = 0;
  for (auto _ : state) peak = StackPeak();
  state.counters["code_bytes"] = static_cast<double>(MapSymbol("WdCodeEnd"));
  state.counters["code_segment"] = static_cast<double>(kCodeSegBytes);
  state.counters["data_bytes"] = static_cast<double>(MapSymbol("WdDataEnd"));
  state.counters["data_segment"] = static_cast<double>(kDataSegBytes);
  state.counters["stack_bytes"] = static_cast<double>(kStackBytes);
  state.counters["stack_peak"] = peak;
}

void OnImage(benchmark::State& state, const WorkloadInfo& info, bool secondBank) {
  const machine::PcConfig config{.secondBank = secondBank};
  DriverRig native(host::DriverKind::kNative, config);
  DriverRig image(host::DriverKind::kImage, config);
  std::unique_ptr<Workload> nativeWork = info.make();
  std::unique_ptr<Workload> imageWork = info.make();
  nativeWork->Prepare(native);
  imageWork->Prepare(image);
  // The first run of each: the image's instructions against the adapter's counters.
  nativeWork->RunDriver(native);
  machine::X86Cpu& cpu = *image.cpu();
  image.adapter().ResetCounters();
  const uint64_t before = cpu.Instructions();
  imageWork->RunDriver(image);
  const double instructions = static_cast<double>(cpu.Instructions() - before);
  const machine::AdapterCounters c = image.adapter().Counters();
  std::vector<double> imageSeconds, nativeSeconds, ratios;
  for (auto _ : state) {
    double t0 = ThreadSeconds();
    nativeWork->RunDriver(native);
    const double n = ThreadSeconds() - t0;
    t0 = ThreadSeconds();
    imageWork->RunDriver(image);
    const double i = ThreadSeconds() - t0;
    nativeSeconds.push_back(n);
    imageSeconds.push_back(i);
    ratios.push_back(i / std::max(n, 1e-9));
    state.SetIterationTime(i);
  }
  const double calls = imageWork->Calls();
  const double accesses = static_cast<double>(c.windowReads + c.windowWrites);
  state.counters["calls"] = calls;
  state.counters["insns/call"] = instructions / calls;
  state.counters["insns/access"] = accesses > 0 ? instructions / accesses : 0;
  state.counters["insns/write"] = c.windowWrites > 0 ? instructions / c.windowWrites : 0;
  state.counters["accesses/call"] = accesses / calls;
  state.counters["image_us"] = Median(imageSeconds) * 1e6;
  state.counters["native_us"] = Median(nativeSeconds) * 1e6;
  state.counters["time_ratio"] = Median(ratios);
}

void Register() {
  benchmark::RegisterBenchmark("Image/Sizes", Sizes)->Iterations(1)->Unit(benchmark::kMillisecond);
  const int rounds = Rounds(3);
  for (const WorkloadInfo& info : SortedWorkloads())
    benchmark::RegisterBenchmark(("Image/" + info.name).c_str(),
                                 [&info](benchmark::State& s) { OnImage(s, info, true); })
        ->UseManualTime()
        ->Iterations(rounds)
        ->Unit(benchmark::kMillisecond);
  for (const WorkloadInfo& info : SortedWorkloads()) {
    if (info.name != "C6_Region" && info.name != "C7_Schematic" && info.name != "D3_ArrowCursor" &&
        info.name != "D4_Crosshair")
      continue;
    benchmark::RegisterBenchmark(("ImageOneBank/" + info.name).c_str(),
                                 [&info](benchmark::State& s) { OnImage(s, info, false); })
        ->UseManualTime()
        ->Iterations(rounds)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace
}  // namespace wd::bench

int main(int argc, char** argv) {
  return wd::bench::BenchmarkMain(argc, argv, wd::bench::Register);
}
