/*
 * Formats calls as text, prints a finding with the tail of the call log and ends the process, and
 * reads the switches for extra output from the environment.
 */
#include "tests/fuzz/finding.h"

#include <cstdio>
#include <cstdlib>

#include "host/entry_catalog.h"

namespace wd::fuzz {

namespace {

std::string Hex4(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

}  // namespace

std::string DescribeCall(int slot, std::span<const uint16_t> words) {
  const host::EntryInfo& info = host::kEntryCatalog[static_cast<size_t>(slot)];
  std::string s(info.name);
  s += '(';
  // Counts words apart from arguments, since a far pointer takes two.
  size_t w = 0;
  for (uint8_t i = 0; i < info.argCount && w < words.size(); ++i) {
    if (i) s += ", ";
    if (host::IsFarPointer(info.args[i])) {
      s += Hex4(words[w]) + ":" + Hex4(words[w + 1]);
      w += 2;
    } else if (info.args[i] == host::ArgKind::Int) {
      // FFFFh prints as -1 here, but as 65535 for a plain word.
      s += std::to_string(static_cast<int16_t>(words[w++]));
    } else {
      s += std::to_string(words[w++]);
    }
  }
  return s + ')';
}

void ReportFinding(const std::string& what, const std::vector<std::string>& log) {
  constexpr size_t kShown = 40;
  std::fprintf(stderr, "==== wd1024 fuzz finding ====\n");
  // With 100 logged calls this is 60, so #60 to #99 are listed under their original numbers.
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
  // Only the first character counts: unset, empty or starting with 0 means off.
  return v != nullptr && v[0] != '\0' && v[0] != '0';
}
}  // namespace

bool Verbose() {
  // Read once, at the first call; later changes to the environment have no effect.
  static const bool verbose = Flag("WD_FUZZ_VERBOSE");
  return verbose;
}

bool Stats() {
  static const bool stats = Flag("WD_FUZZ_STATS");
  return stats;
}

}  // namespace wd::fuzz
