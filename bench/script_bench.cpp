// `wd1024 render` and `wd1024 trace` end to end, as a user runs them: the program started on a
// long call script (bench/script_gen.h), timed by the wall clock, with the child's peak resident
// memory. The scripts are written once into $TMPDIR. Run these alone with
// --benchmark_filter=Script; each iteration takes seconds.
//
//   BM_RenderScript/KIND/CALLS   render SCRIPT -o OUT.png         peak_MB, calls_per_s
//   BM_TraceScript/CALLS         trace SCRIPT > /dev/null          peak_MB, and render_s and
//                                                                 trace_per_render for the same
//                                                                 script
//   BM_ImageScript/CALLS         render --driver image SCRIPT      peak_MB, image_s, native_s,
//                                                                 per_native (image / native)
//   BM_EverydayJob               render examples/demo.calls,       demo_ms, version_ms (medians
//                                --version, and the demo with      of 30 runs), demo_image_ms,
//                                --driver image                    image_per_native
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/script_gen.h"

namespace wd::bench {
namespace {

namespace fs = std::filesystem;

// A folder of the run's own, removed at the end.
struct TempFolder {
  fs::path path = fs::temp_directory_path() / ("wd1024_script_bench_" + std::to_string(::getpid()));
  TempFolder() { fs::create_directories(path); }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const fs::path& Folder() {
  static const TempFolder folder;
  return folder.path;
}

// The script of `calls` calls of a kind, written the first time it is asked for.
std::string Script(ScriptKind kind, size_t calls) {
  static std::map<std::pair<int, size_t>, std::string> made;
  auto& path = made[{static_cast<int>(kind), calls}];
  if (path.empty()) {
    path = (Folder() /
            ((kind == ScriptKind::kMixed ? "mixed-" : "lines-") + std::to_string(calls) + ".calls"))
               .string();
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr || !WriteScript(f, kind, calls))
      throw std::runtime_error("cannot write " + path);
    std::fclose(f);
  }
  return path;
}

struct Run {
  double seconds = 0;
  double peakMegabytes = 0;
};

// Runs wd1024 with `args`, standard output to /dev/null, and waits for it.
Run RunProgram(const std::vector<std::string>& args) {
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    std::vector<char*> argv{const_cast<char*>(WD1024_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(WD1024_PATH, argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    throw std::runtime_error("wd1024 " + args.front() + " failed");
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KB
  return r;
}

Run Render(const std::string& script) {
  return RunProgram({"render", script, "-o", (Folder() / "out.png").string()});
}

void BM_RenderScript(benchmark::State& state, ScriptKind kind) {
  const auto calls = static_cast<size_t>(state.range(0));
  const std::string script = Script(kind, calls);
  double peak = 0, seconds = 0;
  for (auto _ : state) {
    const Run r = Render(script);
    state.SetIterationTime(r.seconds);
    seconds += r.seconds;
    peak = std::max(peak, r.peakMegabytes);
  }
  state.counters["peak_MB"] = peak;
  state.counters["calls_per_s"] =
      static_cast<double>(calls) * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK_CAPTURE(BM_RenderScript, mixed, ScriptKind::kMixed)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderScript, lines, ScriptKind::kLines)
    ->Arg(1000000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_TraceScript(benchmark::State& state) {
  const auto calls = static_cast<size_t>(state.range(0));
  const std::string script = Script(ScriptKind::kMixed, calls);
  double peak = 0, traceSeconds = 0, renderSeconds = 0;
  for (auto _ : state) {
    const Run t = RunProgram({"trace", script});
    state.SetIterationTime(t.seconds);
    traceSeconds += t.seconds;
    peak = std::max(peak, t.peakMegabytes);
    state.PauseTiming();
    renderSeconds += Render(script).seconds;
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["peak_MB"] = peak;
  state.counters["render_s"] = renderSeconds / n;
  state.counters["trace_per_render"] = traceSeconds / renderSeconds;
}
BENCHMARK(BM_TraceScript)
    ->Arg(200000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The image driver on the same script as the native one, each run once per iteration: its time
// against the native driver's and its peak memory, which stays flat as the calls grow.
void BM_ImageScript(benchmark::State& state) {
  const auto calls = static_cast<size_t>(state.range(0));
  const std::string script = Script(ScriptKind::kMixed, calls);
  const std::string out = (Folder() / "out.png").string();
  double peak = 0, imageSeconds = 0, nativeSeconds = 0;
  for (auto _ : state) {
    const Run image = RunProgram({"render", "--driver", "image", script, "-o", out});
    state.SetIterationTime(image.seconds);
    imageSeconds += image.seconds;
    peak = std::max(peak, image.peakMegabytes);
    state.PauseTiming();
    nativeSeconds += Render(script).seconds;
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["peak_MB"] = peak;
  state.counters["image_s"] = imageSeconds / n;
  state.counters["native_s"] = nativeSeconds / n;
  state.counters["per_native"] = imageSeconds / nativeSeconds;
}
BENCHMARK(BM_ImageScript)
    ->Arg(30000)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double MedianMs(const std::vector<std::string>& args, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) ms.push_back(RunProgram(args).seconds * 1e3);
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// The everyday job as a user runs it: the demo to a PNG and `--version`, each the median of 30
// runs of the wall clock, and the demo on the image driver against the native one.
void BM_EverydayJob(benchmark::State& state) {
  const std::string demo = WD_EXAMPLES_DIR "/demo.calls";
  const std::string out = (Folder() / "demo.png").string();
  double demoMs = 0, versionMs = 0, imageMs = 0;
  for (auto _ : state) {
    demoMs = MedianMs({"render", "-q", demo, "-o", out}, 30);
    versionMs = MedianMs({"--version"}, 30);
    imageMs = MedianMs({"render", "-q", "--driver", "image", demo, "-o", out}, 30);
    state.SetIterationTime(demoMs / 1e3);
  }
  state.counters["demo_ms"] = demoMs;
  state.counters["version_ms"] = versionMs;
  state.counters["demo_image_ms"] = imageMs;
  state.counters["image_per_native"] = imageMs / demoMs;
}
BENCHMARK(BM_EverydayJob)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wd::bench
