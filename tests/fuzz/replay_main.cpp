// A stand-in for libFuzzer's driver, for builds without clang: it replays every input of the
// given corpus files and folders through LLVMFuzzerTestOneInput, then runs a fixed number of
// inputs mutated from them with a seeded generator, so a run is the same on every machine. It
// takes libFuzzer's spelling of the options it shares:
//
//   -runs=N             mutated inputs after the replay (default 0)
//   -seed=N             seed of the mutations (default 1)
//   -max_len=N          longest mutated input (default 4096)
//   -timeout=N          seconds one input may take before it counts as a finding (default 25)
//   -artifact_prefix=P  where a finding's input is saved, as P + "crash-" + hash
//
// There is no coverage feedback: a mutant is kept as a base for later mutants one time in
// eight, up to a pool of 512 inputs.
#include <fcntl.h>
#include <signal.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define WD_HAVE_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WD_HAVE_SANITIZER 1
#endif
#endif
#ifdef WD_HAVE_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

// The input being run, for the handlers that save it when it ends the process.
const Bytes* gCurrent = nullptr;
char gArtifactPath[4096] = "crash-current";

void SaveCurrent() {
  if (gCurrent == nullptr) return;
  const int fd = open(gArtifactPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  while (done < gCurrent->size()) {
    const ssize_t n = write(fd, gCurrent->data() + done, gCurrent->size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  static const char kMsg[] = "==== the input is saved as ";
  (void)!write(2, kMsg, sizeof kMsg - 1);
  (void)!write(2, gArtifactPath, strlen(gArtifactPath));
  (void)!write(2, "\n", 1);
}

void OnDeadlySignal(int sig) {
  SaveCurrent();
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnTimeout(int) {
  static const char kMsg[] = "FINDING: an input ran past the timeout\n";
  (void)!write(2, kMsg, sizeof kMsg - 1);
  SaveCurrent();
  _exit(70);
}

uint64_t Fnv(const Bytes& b) {
  uint64_t h = 1469598103934665603ull;
  for (const uint8_t c : b) h = (h ^ c) * 1099511628211ull;
  return h;
}

// SplitMix64: fully specified, so a seed gives the same run everywhere.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t Next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }

 private:
  uint64_t s_;
};

void MutateOnce(Bytes& b, const Bytes& other, Rng& rng, size_t maxLen) {
  static constexpr uint16_t kWords[] = {0,      1,      7,      8,      255,    256,
                                        511,    512,    767,    768,    1023,   1024,
                                        0x7FFF, 0x8000, 0xFFFF, 0xFF00, 0x180C, 0xA000};
  switch (rng.Below(9)) {
    case 0:  // flip a bit
      if (!b.empty()) b[rng.Below(b.size())] ^= static_cast<uint8_t>(1u << rng.Below(8));
      break;
    case 1:  // a new byte
      if (!b.empty()) b[rng.Below(b.size())] = static_cast<uint8_t>(rng.Next());
      break;
    case 2:  // insert bytes
      if (b.size() < maxLen) {
        const size_t n = 1 + rng.Below(std::min<size_t>(8, maxLen - b.size()));
        const size_t at = rng.Below(b.size() + 1);
        Bytes ins(n);
        for (auto& c : ins) c = static_cast<uint8_t>(rng.Next());
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), ins.begin(), ins.end());
      }
      break;
    case 3:  // erase bytes
      if (b.size() > 1) {
        const size_t at = rng.Below(b.size());
        const size_t n = 1 + rng.Below(std::min<size_t>(16, b.size() - at));
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                b.begin() + static_cast<std::ptrdiff_t>(at + n));
      }
      break;
    case 4:  // an interesting little-endian word
      if (b.size() >= 2) {
        const size_t at = rng.Below(b.size() - 1);
        const uint16_t w = kWords[rng.Below(std::size(kWords))];
        b[at] = static_cast<uint8_t>(w);
        b[at + 1] = static_cast<uint8_t>(w >> 8);
      }
      break;
    case 5:  // add a small number to a byte
      if (!b.empty()) b[rng.Below(b.size())] += static_cast<uint8_t>(rng.Below(9) + 0xFC);
      break;
    case 6:  // copy a run of the input elsewhere in it
      if (b.size() >= 2) {
        const size_t from = rng.Below(b.size());
        const size_t to = rng.Below(b.size());
        const size_t n = 1 + rng.Below(std::min(b.size() - std::max(from, to), size_t{32}));
        std::memmove(b.data() + to, b.data() + from, n);
      }
      break;
    case 7:  // splice in part of another input
      if (!other.empty()) {
        const size_t from = rng.Below(other.size());
        const size_t n = 1 + rng.Below(std::min<size_t>(other.size() - from, 64));
        const size_t at = rng.Below(b.size() + 1);
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at),
                 other.begin() + static_cast<std::ptrdiff_t>(from),
                 other.begin() + static_cast<std::ptrdiff_t>(from + n));
      }
      break;
    default:  // truncate
      if (b.size() > 1) b.resize(1 + rng.Below(b.size()));
      break;
  }
  if (b.size() > maxLen) b.resize(maxLen);
}

bool ReadFile(const std::filesystem::path& p, Bytes& out) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

bool Flag(const char* arg, const char* name, std::string& value) {
  const size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  value = arg + n + 1;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t runs = 0, seed = 1;
  size_t maxLen = 4096;
  unsigned timeout = 25;
  std::string prefix;
  std::vector<std::filesystem::path> paths;
  for (int i = 1; i < argc; ++i) {
    std::string v;
    if (Flag(argv[i], "-runs", v))
      runs = std::stoull(v);
    else if (Flag(argv[i], "-seed", v))
      seed = std::stoull(v);
    else if (Flag(argv[i], "-max_len", v))
      maxLen = std::stoul(v);
    else if (Flag(argv[i], "-timeout", v))
      timeout = static_cast<unsigned>(std::stoul(v));
    else if (Flag(argv[i], "-artifact_prefix", v))
      prefix = v;
    else if (argv[i][0] == '-')
      std::fprintf(stderr, "ignoring option %s\n", argv[i]);
    else
      paths.emplace_back(argv[i]);
  }

  std::vector<Bytes> corpus;
  for (const auto& p : paths) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(p);
    }
    for (const auto& f : files) {
      Bytes b;
      if (!ReadFile(f, b)) {
        std::fprintf(stderr, "cannot read %s\n", f.string().c_str());
        return 2;
      }
      corpus.push_back(std::move(b));
    }
  }

#if defined(__GLIBC__) && !defined(WD_HAVE_SANITIZER)
  // The targets allocate and free a stand-in PC's megabyte of memory per input: keep such blocks
  // in the heap for reuse instead of mapping fresh pages each time.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  for (const int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signal(sig, OnDeadlySignal);
  signal(SIGALRM, OnTimeout);
#ifdef WD_HAVE_SANITIZER
  __sanitizer_set_death_callback(SaveCurrent);
#endif

  auto run = [&](const Bytes& input) {
    std::snprintf(gArtifactPath, sizeof gArtifactPath, "%scrash-%016llx", prefix.c_str(),
                  static_cast<unsigned long long>(Fnv(input)));
    gCurrent = &input;
    alarm(timeout);
    LLVMFuzzerTestOneInput(input.data(), input.size());
    alarm(0);
    gCurrent = nullptr;
  };

  const auto t0 = std::chrono::steady_clock::now();
  for (const Bytes& b : corpus) run(b);
  std::vector<Bytes> pool = corpus;
  if (pool.empty()) pool.emplace_back();
  Rng rng(seed);
  for (uint64_t i = 0; i < runs; ++i) {
    Bytes b = pool[rng.Below(pool.size())];
    const Bytes& other = pool[rng.Below(pool.size())];
    const size_t steps = 1 + rng.Below(6);
    for (size_t s = 0; s < steps; ++s) MutateOnce(b, other, rng, maxLen);
    run(b);
    if (rng.Below(8) == 0 && pool.size() < 512) pool.push_back(std::move(b));
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf(
      "%s: replayed %zu inputs and ran %llu mutated ones (seed %llu) in %.1f s, no finding\n",
      argc > 0 ? std::filesystem::path(argv[0]).filename().string().c_str() : "fuzzer",
      corpus.size(), static_cast<unsigned long long>(runs), static_cast<unsigned long long>(seed),
      secs);
  return 0;
}
