// What the text and the JSON formats of a trace share: numbers in hex and decimal, JSON
// strings, DOS and BIOS calls in words, display-memory changes, and the folding of repeated port
// writes. Used by the trace's own sources alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/pc.h"
#include "tools/trace/trace.h"

namespace wd::tools::trace_words {

inline constexpr uint32_t kVisibleBytes = machine::Adapter::kRowBytes * machine::Adapter::kHeight;

inline constexpr const char* kIndent = "  ";
// The longest group of writes that repeats as a whole and is folded into one line.
inline constexpr size_t kMaxFoldGroup = 4;

using MemoryChange = StepTracer::MemoryChange;

inline void AppendHex(std::string& s, unsigned v, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char buf[8];
  for (int i = 0; i < digits; ++i) buf[i] = kDigits[(v >> (4 * (digits - 1 - i))) & 0xF];
  s.append(buf, static_cast<size_t>(digits));
}

inline std::string Hex(unsigned v, int digits) {
  std::string s;
  AppendHex(s, v, digits);
  return s;
}

inline void AppendDecimal(std::string& s, uint64_t v) {
  char buf[24];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  s.append(p, static_cast<size_t>(buf + sizeof buf - p));
}

// Text as a JSON string: control bytes and bytes from 7Fh up as \u00NN, so that the line stays
// ASCII whatever the driver printed.
inline void AppendJson(std::string& s, std::string_view text) {
  s += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      s += '\\';
      s += c;
    } else if (u < 0x20 || u >= 0x7F) {
      s += "\\u00";
      AppendHex(s, u, 2);
    } else {
      s += c;
    }
  }
  s += '"';
}

std::string DescribeDos(const machine::DosCall& c);
std::string DescribeBios(const machine::BiosCall& c);

inline void Add(MemoryChange& c, uint32_t addr, uint32_t diff) {
  if (c.bytes == 0) c.first = addr;
  c.last = addr;
  ++c.bytes;
  c.planes |= diff;
}

// The display bytes [from, to) whose planes differ between two memory images.
inline MemoryChange Compare(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after,
                            uint32_t from, uint32_t to) {
  MemoryChange c;
  for (uint32_t a = from; a < to; ++a)
    if (const uint32_t diff = before[a] ^ after[a]) Add(c, a, diff);
  return c;
}

// The repeats of the group items[i, i + k): how many times it stands there in a row.
template <class Item>
size_t Repeats(const std::vector<Item>& items, size_t i, size_t k) {
  size_t r = 1;
  while (i + (r + 1) * k <= items.size()) {
    bool same = true;
    for (size_t j = 0; j < k && same; ++j) same = items[i + r * k + j].Key() == items[i + j].Key();
    if (!same) break;
    ++r;
  }
  return r;
}

// The group that covers most writes from i when it repeats (length and repeats), or 1 x 1.
template <class Item>
std::pair<size_t, size_t> BestFold(const std::vector<Item>& items, size_t i) {
  std::pair<size_t, size_t> best{1, 1};
  for (size_t k = 1; k <= kMaxFoldGroup && i + 2 * k <= items.size(); ++k) {
    const size_t r = Repeats(items, i, k);
    if (r >= 2 && k * r > best.first * best.second) best = {k, r};
  }
  return best;
}

}  // namespace wd::tools::trace_words
