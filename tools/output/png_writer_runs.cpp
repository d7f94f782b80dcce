#include "tools/output/png_writer_runs.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wd::tools {
namespace {

constexpr int kLiteralCodes = 286;  // 0-255 bytes, 256 end of block, 257-285 match lengths
constexpr int kEndOfBlock = 256;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kMaxCodeBits = 15;
constexpr int kMaxLengthCodeBits = 7;

// Match length 3-258: its code (257-285), extra bits and their value.
struct LengthCode {
  uint16_t symbol;
  uint8_t extraBits;
  uint8_t extra;
};
constexpr std::array<LengthCode, kMaxMatch + 1> kLengthCodes = [] {
  constexpr uint16_t kBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  constexpr uint8_t kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  std::array<LengthCode, kMaxMatch + 1> t{};
  for (int code = 0; code < 29; ++code) {
    const int end = code == 28 ? kMaxMatch + 1 : kBase[code + 1];
    for (int len = kBase[code]; len < end && len <= kMaxMatch; ++len)
      t[len] = {static_cast<uint16_t>(257 + code), kExtra[code],
                static_cast<uint8_t>(len - kBase[code])};
  }
  return t;
}();

// Code lengths of at most `maxBits` for the `n` symbols' frequencies: a Huffman code (ties
// broken by symbol number, so the lengths depend on the frequencies alone), its longest codes
// shortened the usual way when they pass `maxBits`. A symbol of frequency 0 gets no code; fewer
// than two used symbols are given two, so that the code is complete.
void CodeLengths(const uint32_t* freq, int n, int maxBits, uint8_t* lengths) {
  std::array<uint16_t, kLiteralCodes> symbols{};
  int m = 0;
  for (int s = 0; s < n; ++s)
    if (freq[s] != 0) symbols[m++] = static_cast<uint16_t>(s);
  std::fill(lengths, lengths + n, 0);
  if (m < 2) {
    // One symbol (or none): it and its neighbour get one bit each.
    const int s = m == 1 ? symbols[0] : 0;
    lengths[s] = 1;
    lengths[s == 0 ? 1 : s - 1] = 1;
    return;
  }
  // Least frequent first.
  std::sort(symbols.begin(), symbols.begin() + m,
            [&](uint16_t a, uint16_t b) { return freq[a] != freq[b] ? freq[a] < freq[b] : a < b; });
  // Two queues: the leaves in that order, and the joined nodes in the order they are made
  // (their weights never fall); a leaf is taken before a joined node of the same weight.
  std::array<uint64_t, 2 * kLiteralCodes> weight{};
  std::array<uint16_t, 2 * kLiteralCodes> parent{};
  for (int i = 0; i < m; ++i) weight[i] = freq[symbols[i]];
  int leaf = 0, joined = m;
  const auto take = [&](int next) {
    if (leaf < m && (joined >= next || weight[leaf] <= weight[joined])) return leaf++;
    return joined++;
  };
  for (int next = m; next < 2 * m - 1; ++next) {
    const int a = take(next);
    const int b = take(next);
    weight[next] = weight[a] + weight[b];
    parent[a] = parent[b] = static_cast<uint16_t>(next);
  }
  // Depths from the root down (a node's parent is made after it), counted by length, the
  // lengths past maxBits counted at maxBits.
  std::array<uint16_t, 2 * kLiteralCodes> depth{};
  std::array<int, kMaxCodeBits + 1> count{};
  for (int k = 2 * m - 3; k >= 0; --k) {
    depth[k] = static_cast<uint16_t>(depth[parent[k]] + 1);
    if (k < m) ++count[std::min<int>(depth[k], maxBits)];
  }
  // Shorten: while the lengths overfill the code space, move a code from maxBits down to the
  // longest shorter length that has one, which splits that one in two.
  uint32_t total = 0;
  for (int len = 1; len <= maxBits; ++len) total += uint32_t(count[len]) << (maxBits - len);
  while (total != (1u << maxBits)) {
    --count[maxBits];
    for (int len = maxBits - 1; len > 0; --len) {
      if (count[len] != 0) {
        --count[len];
        count[len + 1] += 2;
        break;
      }
    }
    --total;
  }
  // The shortest lengths to the most frequent symbols.
  int i = m;
  for (int len = 1; len <= maxBits; ++len)
    for (int c = count[len]; c > 0; --c) lengths[symbols[--i]] = static_cast<uint8_t>(len);
}

// The canonical codes of `lengths`, bit-reversed as deflate sends them (first bit lowest).
void CanonicalCodes(const uint8_t* lengths, int n, uint16_t* codes) {
  std::array<int, kMaxCodeBits + 2> count{};
  for (int s = 0; s < n; ++s) ++count[lengths[s]];
  count[0] = 0;
  std::array<uint32_t, kMaxCodeBits + 2> next{};
  uint32_t code = 0;
  for (int len = 1; len <= kMaxCodeBits; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  for (int s = 0; s < n; ++s) {
    const int len = lengths[s];
    if (len == 0) continue;
    uint32_t c = next[len]++, reversed = 0;
    for (int b = 0; b < len; ++b, c >>= 1) reversed = reversed << 1 | (c & 1);
    codes[s] = static_cast<uint16_t>(reversed);
  }
}

// Bits into a byte buffer, first bit lowest. Each Put stores eight bytes and moves on by the
// whole bytes it holds, so the buffer needs eight bytes of room past the last one.
class BitWriter {
 public:
  explicit BitWriter(uint8_t* at) : at_(at) {}
  // Up to 32 bits.
  void Put(uint32_t value, int bits) {
    Add(value, bits);
    Flush();
  }
  // Up to 56 bits between flushes.
  void Add(uint32_t value, int bits) {
    acc_ |= uint64_t{value} << count_;
    count_ += bits;
  }
  void Flush() {
    std::memcpy(at_, &acc_, 8);  // as little-endian bytes (the build's byte order is checked)
    at_ += count_ >> 3;
    acc_ >>= count_ & ~7;
    count_ &= 7;
  }
  // The bytes [from, to) as literals, each by its entry in `table`: code | length << 16. Three
  // literals of at most 15 bits a store, the writer's state in registers.
  void Literals(const uint8_t* from, const uint8_t* to, const uint32_t* table) {
    uint64_t acc = acc_;
    int count = count_;
    uint8_t* at = at_;
    for (; to - from >= 3; from += 3) {
      const uint32_t e0 = table[from[0]], e1 = table[from[1]], e2 = table[from[2]];
      acc |= uint64_t{e0 & 0xFFFF} << count;
      count += static_cast<int>(e0 >> 16);
      acc |= uint64_t{e1 & 0xFFFF} << count;
      count += static_cast<int>(e1 >> 16);
      acc |= uint64_t{e2 & 0xFFFF} << count;
      count += static_cast<int>(e2 >> 16);
      std::memcpy(at, &acc, 8);
      at += count >> 3;
      acc >>= count & ~7;
      count &= 7;
    }
    acc_ = acc;
    count_ = count;
    at_ = at;
    for (; from < to; ++from) Put(table[*from] & 0xFFFF, static_cast<int>(table[*from] >> 16));
  }
  // Pads with zero bits to a byte boundary.
  void Align() {
    if (count_ != 0) Put(0, 8 - count_);
  }
  void PutByte(uint8_t b) { Put(b, 8); }
  uint8_t* At() const { return at_; }

 private:
  uint8_t* at_;
  uint64_t acc_ = 0;
  int count_ = 0;  // bits held, below 8 between Puts
};
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "BitWriter stores words little-endian");

// The first position p >= i (p >= 1) where data[p - 1] starts four equal bytes, so that a match
// of at least three begins at p; n when there is none. Sixteen positions a step with SSE2, the
// same positions byte by byte without it.
size_t NextRun(const uint8_t* d, size_t i, size_t n) {
  if (i == 0) i = 1;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 14) {
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i - 1));
    const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    // Bit k: d[i - 1 + k] == d[i + k].
    const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(before, at)));
    const unsigned runs = same & same >> 1 & same >> 2 & 0x3FFFu;
    if (runs != 0) return i + static_cast<size_t>(__builtin_ctz(runs));
  }
#endif
  for (; i + 2 < n; ++i)
    if (d[i] == d[i - 1] && d[i + 1] == d[i - 1] && d[i + 2] == d[i - 1]) return i;
  return n;
}

// How many bytes from data[i] on equal data[i - 1], up to kMaxMatch and the end.
size_t RunLength(const uint8_t* data, size_t i, size_t n) {
  const size_t end = std::min(n, i + kMaxMatch);
  const uint64_t pattern = 0x0101010101010101ull * data[i - 1];
  size_t j = i;
  while (j + 8 <= end) {
    uint64_t word;
    std::memcpy(&word, data + j, 8);
    const uint64_t diff = word ^ pattern;
    if (diff != 0) return j - i + static_cast<size_t>(__builtin_ctzll(diff) >> 3);
    j += 8;
  }
  while (j < end && data[j] == data[i - 1]) ++j;
  return j - i;
}

struct Run {
  uint32_t at;
  uint32_t length;
};

}  // namespace

void DeflateRuns(std::span<const uint8_t> data, bool last, std::vector<uint8_t>& out) {
  const uint8_t* d = data.data();
  const size_t n = data.size();
  // The matches (every other byte is a literal), and the symbols' counts: every byte's, less
  // the bytes the matches cover (each the byte before the match), and the matches' lengths.
  thread_local std::vector<Run> runs;
  runs.clear();
  std::array<uint32_t, kLiteralCodes> freq{};
  for (size_t i = NextRun(d, 0, n); i < n; i = NextRun(d, i, n)) {
    const size_t len = RunLength(d, i, n);
    runs.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(len)});
    freq[d[i - 1]] -= static_cast<uint32_t>(len);
    ++freq[kLengthCodes[len].symbol];
    i += len;
  }
  {
    // Four counts a byte value, so that equal bytes in a row do not wait on each other.
    std::array<std::array<uint32_t, 256>, 4> counts{};
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      ++counts[0][d[i]];
      ++counts[1][d[i + 1]];
      ++counts[2][d[i + 2]];
      ++counts[3][d[i + 3]];
    }
    for (; i < n; ++i) ++counts[0][d[i]];
    for (int b = 0; b < 256; ++b)
      freq[b] += counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
  }
  freq[kEndOfBlock] = 1;

  // The block's codes: literals and lengths by their counts; distance 1 is the only distance,
  // sent as code 0 of a two-code table of one bit each.
  std::array<uint8_t, kLiteralCodes + 2> lengths{};
  CodeLengths(freq.data(), kLiteralCodes, kMaxCodeBits, lengths.data());
  std::array<uint16_t, kLiteralCodes> codes{};
  CanonicalCodes(lengths.data(), kLiteralCodes, codes.data());
  // Code and length of each symbol in one word, for the literals' loop.
  std::array<uint32_t, kLiteralCodes> symbolBits{};
  for (int s = 0; s < kLiteralCodes; ++s) symbolBits[s] = codes[s] | uint32_t{lengths[s]} << 16;
  int literalCount = kLiteralCodes;
  while (literalCount > 257 && lengths[literalCount - 1] == 0) --literalCount;
  constexpr int kDistanceCount = 2;
  lengths[literalCount] = 1;
  lengths[literalCount + 1] = 1;

  // The lengths of both tables in a row, run-length coded: 16 repeats the last length 3-6
  // times, 17 a zero 3-10 times, 18 a zero 11-138 times.
  struct LengthToken {
    uint8_t symbol, extraBits, extra;
  };
  std::array<LengthToken, kLiteralCodes + 2> lengthRuns{};
  int runCount = 0;
  std::array<uint32_t, 19> lengthFreq{};
  const int all = literalCount + kDistanceCount;
  for (int i = 0; i < all;) {
    const uint8_t v = lengths[i];
    int same = 1;
    while (i + same < all && lengths[i + same] == v) ++same;
    i += same;
    if (v == 0) {
      while (same >= 11) {
        const int r = std::min(same, 138);
        lengthRuns[runCount++] = {18, 7, static_cast<uint8_t>(r - 11)};
        same -= r;
      }
      if (same >= 3) {
        lengthRuns[runCount++] = {17, 3, static_cast<uint8_t>(same - 3)};
        same = 0;
      }
    } else {
      lengthRuns[runCount++] = {v, 0, 0};
      --same;
      while (same >= 3) {
        const int r = std::min(same, 6);
        lengthRuns[runCount++] = {16, 2, static_cast<uint8_t>(r - 3)};
        same -= r;
      }
    }
    for (; same > 0; --same) lengthRuns[runCount++] = {v, 0, 0};
  }
  for (int r = 0; r < runCount; ++r) ++lengthFreq[lengthRuns[r].symbol];
  std::array<uint8_t, 19> lengthLengths{};
  CodeLengths(lengthFreq.data(), 19, kMaxLengthCodeBits, lengthLengths.data());
  std::array<uint16_t, 19> lengthCodes{};
  CanonicalCodes(lengthLengths.data(), 19, lengthCodes.data());
  static constexpr uint8_t kLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
  int orderCount = 19;
  while (orderCount > 4 && lengthLengths[kLengthOrder[orderCount - 1]] == 0) --orderCount;

  // Room: the header, at most 15 bits a literal and 21 a match, the end, the flush and the
  // writer's eight bytes past the last.
  // The block is written into a buffer of the thread's that is kept and never cleared, then
  // appended to `out`.
  const size_t room = 1024 + 2 * n + 3 * runs.size();
  thread_local std::unique_ptr<uint8_t[]> scratch;
  thread_local size_t scratchSize = 0;
  if (scratchSize < room) {
    scratch = std::make_unique_for_overwrite<uint8_t[]>(room);
    scratchSize = room;
  }
  BitWriter bits(scratch.get());
  bits.Put(last ? 1 : 0, 1);
  bits.Put(2, 2);  // Huffman codes of the block's own
  bits.Put(static_cast<uint32_t>(literalCount - 257), 5);
  bits.Put(kDistanceCount - 1, 5);
  bits.Put(static_cast<uint32_t>(orderCount - 4), 4);
  for (int i = 0; i < orderCount; ++i) bits.Put(lengthLengths[kLengthOrder[i]], 3);
  for (int r = 0; r < runCount; ++r) {
    bits.Put(lengthCodes[lengthRuns[r].symbol], lengthLengths[lengthRuns[r].symbol]);
    if (lengthRuns[r].extraBits != 0) bits.Put(lengthRuns[r].extra, lengthRuns[r].extraBits);
  }
  size_t i = 0;
  for (const Run& run : runs) {
    bits.Literals(d + i, d + run.at, symbolBits.data());
    const LengthCode& lc = kLengthCodes[run.length];
    // Its length code, extra bits and distance code 0 (one bit, 0) in one go.
    bits.Put(codes[lc.symbol] | uint32_t{lc.extra} << lengths[lc.symbol],
             lengths[lc.symbol] + lc.extraBits + 1);
    i = run.at + run.length;
  }
  bits.Literals(d + i, d + n, symbolBits.data());
  bits.Put(codes[kEndOfBlock], lengths[kEndOfBlock]);
  if (!last) {
    bits.Put(0, 3);  // an empty stored block, not the last
    bits.Align();
    for (const uint8_t b : {0x00, 0x00, 0xFF, 0xFF}) bits.PutByte(b);
  } else {
    bits.Align();
  }
  out.insert(out.end(), scratch.get(), bits.At());
}

}  // namespace wd::tools
