#include "tests/fuzz/finding.h"

#include <cstdio>
#include <cstdlib>

namespace wd::fuzz {

void ReportFinding(const std::string& what, const std::vector<std::string>& log) {
  constexpr size_t kShown = 40;
  std::fprintf(stderr, "==== wd1024 fuzz finding ====\n");
  const size_t first = log.size() > kShown ? log.size() - kShown : 0;
  if (first > 0) std::fprintf(stderr, "  ... %zu earlier calls\n", first);
  for (size_t i = first; i < log.size(); ++i)
    std::fprintf(stderr, "  #%zu %s\n", i, log[i].c_str());
  std::fprintf(stderr, "FINDING: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

namespace {
bool Flag(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] != '\0' && v[0] != '0';
}
}  // namespace

bool Verbose() {
  static const bool verbose = Flag("WD_FUZZ_VERBOSE");
  return verbose;
}

bool Stats() {
  static const bool stats = Flag("WD_FUZZ_STATS");
  return stats;
}

}  // namespace wd::fuzz
