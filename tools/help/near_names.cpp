#include "tools/help/near_names.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace wd::tools {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string Lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// Edits between two words: a letter changed, left out, added, or two neighbours swapped. Only
// distances up to `limit` are told apart; anything farther is limit + 1. A cell of the table
// off the diagonal by more than `limit` is at least that far, so only the band around the
// diagonal is filled (a mistyped line's first word may be a long run of text).
size_t EditDistance(std::string_view a, std::string_view b, size_t limit,
                    std::vector<size_t>& rows) {
  const size_t n = a.size(), m = b.size();
  if ((n > m ? n - m : m - n) > limit) return limit + 1;
  const size_t far = limit + 1;
  const size_t w = m + 1;
  // Rows i - 2, i - 1 and i of the table, each row i at (i % 3) * w.
  rows.assign(3 * w, far);
  auto d = [&](size_t i, size_t j) -> size_t& { return rows[(i % 3) * w + j]; };
  for (size_t j = 0; j <= std::min(m, limit); ++j) d(0, j) = j;
  for (size_t i = 1; i <= n; ++i) {
    std::fill_n(&d(i, 0), w, far);
    if (i <= limit) d(i, 0) = i;
    const size_t from = i > limit ? i - limit : 1, to = std::min(m, i + limit);
    for (size_t j = from; j <= to; ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      size_t v = std::min({d(i - 1, j) + 1, d(i, j - 1) + 1, d(i - 1, j - 1) + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        v = std::min(v, d(i - 2, j - 2) + 1);
      d(i, j) = std::min(v, far);
    }
  }
  return d(n, m);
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
  std::string n;
  std::vector<size_t> rows;
  for (size_t i = 0; i < names.size(); ++i) {
    n.assign(names[i]);
    for (char& c : n) c = Lower(c);
    if (n == w && names[i] != word) {
      found.push_back({0, i, names[i]});
      continue;
    }
    const size_t tolerance = Tolerance(std::max(w.size(), n.size()));
    const size_t distance = EditDistance(w, n, tolerance, rows);
    if (distance > 0 && distance <= tolerance) {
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
