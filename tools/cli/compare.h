// `wd1024 compare A.png B.png [-o DIFF.png]`: whether two pictures show the same colours, where
// they differ, and a picture of the difference.
#pragma once

#include <ostream>
#include <string>

namespace wd::tools {

struct CompareOptions {
  std::string a;
  std::string b;
  std::string diff;  // the difference picture as a PNG; empty for none
};

// Exit statuses of compare, under the command line's rule: 0 equal, 1 different (in size or in
// pixels) or the difference picture not written, 2 a picture that does not read or a usage
// mistake.
inline constexpr int kCompareEqual = 0;
inline constexpr int kCompareDiffer = 1;

// Prints one line to `out` (to `err` when the difference picture goes to standard output) and
// returns the exit status.
int RunCompare(const CompareOptions& options, std::ostream& out, std::ostream& err);

}  // namespace wd::tools
