#include "tools/near_names.h"

#include <algorithm>
#include <cctype>

namespace wd::tools {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string Lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// Edits between two words: a letter changed, left out, added, or two neighbours swapped.
size_t EditDistance(const std::string& a, const std::string& b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

// How many edits a word of this length may hold and still be taken for a name: one in a short
// word, two from eight letters on.
size_t Tolerance(size_t length) { return length >= 8 ? 2 : 1; }

}  // namespace

std::vector<std::string_view> NearNames(std::string_view word,
                                        std::span<const std::string_view> names) {
  const std::string w = Lowered(word);
  if (w.empty()) return {};
  struct Candidate {
    size_t rank;
    size_t order;
    std::string_view name;
  };
  std::vector<Candidate> found;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string n = Lowered(names[i]);
    if (n == w && names[i] != word) {
      found.push_back({0, i, names[i]});
      continue;
    }
    const size_t distance = EditDistance(w, n);
    if (distance > 0 && distance <= Tolerance(std::max(w.size(), n.size()))) {
      found.push_back({distance, i, names[i]});
    } else if (n.size() >= 4 && w.size() > n.size() && w.find(n) != std::string::npos) {
      // A longer word around a whole name, as `DrawLine` or `LineTo` around `Line`: the longest
      // such name is the likeliest.
      found.push_back({3 + (w.size() - n.size()), i, names[i]});
    }
  }
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.order < b.order;
  });
  // Only the nearest: `SetColour` is one edit from `SetColor` and two from `GetColor`.
  std::vector<std::string_view> out;
  for (const Candidate& c : found) {
    if (out.size() == 3 || c.rank != found.front().rank) break;
    out.push_back(c.name);
  }
  return out;
}

std::string DidYouMean(std::string_view word, std::span<const std::string_view> names) {
  const std::vector<std::string_view> near = NearNames(word, names);
  if (near.empty()) return "";
  std::string text = " (did you mean ";
  for (size_t i = 0; i < near.size(); ++i) {
    if (i > 0) text += i + 1 == near.size() ? " or " : ", ";
    text += "`" + std::string(near[i]) + "`";
  }
  return text + "?)";
}

}  // namespace wd::tools
