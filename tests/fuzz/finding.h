// How a fuzz target reports a finding: the call log so far and what went wrong on stderr, then
// abort(), which libFuzzer (or the replay driver) turns into a saved crash input.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace wd::fuzz {

// A call as a finding's report lists it: the entry's name and its arguments as it declares
// them, far pointers as SEG:OFF in hex, signed words as signed.
std::string DescribeCall(int slot, std::span<const uint16_t> words);

[[noreturn]] void ReportFinding(const std::string& what, const std::vector<std::string>& log);

// When set (WD_FUZZ_VERBOSE=1), each target prints every call it makes.
bool Verbose();
// When set (WD_FUZZ_STATS=1), the entry fuzzer prints each slot's calls and largest adapter work
// at exit.
bool Stats();

}  // namespace wd::fuzz
