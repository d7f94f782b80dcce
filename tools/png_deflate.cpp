#include "tools/png_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <queue>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tools/work_pool.h"

namespace wd::tools {
namespace {

constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 258;
constexpr size_t kMaxDistance = 32768;
constexpr unsigned kEndOfBlock = 256;
constexpr size_t kLitLenSymbols = 286;
constexpr size_t kDistanceSymbols = 30;
constexpr size_t kCodeLengthSymbols = 19;
constexpr unsigned kMaxCodeBits = 15;
constexpr unsigned kMaxCodeLengthBits = 7;
// A picture is coded in this many strips (a small one in one), a thread each.
constexpr size_t kStrips = 4;
constexpr size_t kMinStripBytes = 32 * 1024;

constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                    4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                    9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a block header gives the code lengths of the code-length code.
constexpr std::array<uint8_t, kCodeLengthSymbols> kCodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The length code (0-28, symbol 257 + it) of each match length 3-258.
constexpr std::array<uint8_t, kMaxMatch + 1> kLengthCode = [] {
  std::array<uint8_t, kMaxMatch + 1> t{};
  for (size_t len = kMinMatch; len <= kMaxMatch; ++len) {
    uint8_t i = kLengthBase.size() - 1;
    while (kLengthBase[i] > len) --i;
    t[len] = i;
  }
  return t;
}();

uint8_t DistanceCode(uint32_t distance) {
  uint8_t i = kDistanceBase.size() - 1;
  while (kDistanceBase[i] > distance) --i;
  return i;
}

uint32_t Reverse(uint32_t code, unsigned bits) {
  uint32_t r = 0;
  for (unsigned i = 0; i < bits; ++i) r |= ((code >> i) & 1u) << (bits - 1 - i);
  return r;
}

// A Huffman code: each symbol's length, and its code reversed, to be sent least significant bit
// first like every other field (codes go out most significant bit first).
struct HuffmanCode {
  std::vector<uint8_t> lengths;
  std::vector<uint16_t> codes;
};

// Code lengths for `freq`, none longer than `maxBits`: Huffman's, then, if the tree is too
// deep, the deepest levels folded up until the lengths fit and still fill the code exactly.
// A symbol with frequency 0 gets no code. With a single symbol it gets length 1.
std::vector<uint8_t> CodeLengths(const std::vector<uint32_t>& freq, unsigned maxBits) {
  std::vector<uint8_t> lengths(freq.size(), 0);
  std::vector<uint16_t> used;
  for (size_t s = 0; s < freq.size(); ++s)
    if (freq[s] != 0) used.push_back(static_cast<uint16_t>(s));
  if (used.empty()) return lengths;
  if (used.size() == 1) {
    lengths[used[0]] = 1;
    return lengths;
  }
  // Huffman's tree: nodes 0..used-1 are leaves, the rest inner nodes; parent[] links them.
  const size_t leaves = used.size();
  std::vector<uint32_t> parent(2 * leaves - 1, 0);
  using Node = std::pair<uint64_t, uint32_t>;  // (weight, node)
  std::priority_queue<Node, std::vector<Node>, std::greater<Node>> heap;
  for (uint32_t i = 0; i < leaves; ++i) heap.push({freq[used[i]], i});
  uint32_t next = static_cast<uint32_t>(leaves);
  while (heap.size() > 1) {
    const Node a = heap.top();
    heap.pop();
    const Node b = heap.top();
    heap.pop();
    parent[a.second] = parent[b.second] = next;
    heap.push({a.first + b.first, next++});
  }
  // Depths, root last: an inner node's depth is its parent's plus one.
  std::vector<uint32_t> depth(2 * leaves - 1, 0);
  for (uint32_t n = next - 1; n-- > 0;) depth[n] = depth[parent[n]] + 1;
  // How many leaves at each depth; deeper than maxBits counted at maxBits.
  std::vector<uint32_t> count(maxBits + 1, 0);
  for (uint32_t i = 0; i < leaves; ++i) ++count[std::min<uint32_t>(depth[i], maxBits)];
  // The Kraft sum in units of 2^-maxBits must be exactly 2^maxBits: while it is over, take a
  // leaf off the deepest level and hang it, with another, below a shallower leaf.
  uint64_t kraft = 0;
  for (unsigned b = 1; b <= maxBits; ++b) kraft += uint64_t{count[b]} << (maxBits - b);
  while (kraft > (uint64_t{1} << maxBits)) {
    --count[maxBits];
    for (unsigned b = maxBits - 1; b > 0; --b) {
      if (count[b] != 0) {
        --count[b];
        count[b + 1] += 2;
        break;
      }
    }
    --kraft;
  }
  // The most frequent symbols get the shortest codes.
  std::vector<uint16_t> byFreq = used;
  std::stable_sort(byFreq.begin(), byFreq.end(),
                   [&](uint16_t x, uint16_t y) { return freq[x] > freq[y]; });
  size_t k = 0;
  for (unsigned b = 1; b <= maxBits; ++b)
    for (uint32_t c = 0; c < count[b]; ++c) lengths[byFreq[k++]] = static_cast<uint8_t>(b);
  return lengths;
}

// The canonical codes of a set of lengths.
HuffmanCode Canonical(std::vector<uint8_t> lengths) {
  HuffmanCode h;
  std::array<uint16_t, kMaxCodeBits + 2> count{}, next{};
  for (const uint8_t l : lengths) ++count[l];
  count[0] = 0;
  uint16_t code = 0;
  for (unsigned b = 1; b <= kMaxCodeBits + 1; ++b) {
    code = static_cast<uint16_t>((code + count[b - 1]) << 1);
    next[b] = code;
  }
  h.codes.resize(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s] != 0)
      h.codes[s] = static_cast<uint16_t>(Reverse(next[lengths[s]]++, lengths[s]));
  h.lengths = std::move(lengths);
  return h;
}

// Fields out, least significant bit first. After each field the whole bytes are stored, eight
// at a time and without a test, so the buffer needs eight bytes to spare at its end. At most 56
// bits may be put between two flushes.
class BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : out_(out) {}
  void Put(uint64_t bits, unsigned count) {
    acc_ |= bits << count_;
    count_ += count;
  }
  void Flush() {
    std::memcpy(out_, &acc_, 8);  // little-endian: the first bits in the first byte
    const unsigned bytes = count_ >> 3;
    out_ += bytes;
    acc_ = bytes == 8 ? 0 : acc_ >> (8 * bytes);
    count_ &= 7;
  }
  void PutNow(uint64_t bits, unsigned count) {
    Put(bits, count);
    Flush();
  }
  // The last bits, and the byte's padding.
  uint8_t* Finish() {
    Flush();
    if (count_ != 0) *out_++ = static_cast<uint8_t>(acc_);
    return out_;
  }

 private:
  uint8_t* out_;
  uint64_t acc_ = 0;
  unsigned count_ = 0;
};

// How many bytes from `a` equal those from `b`, at most `limit`.
size_t SameBytes(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t n = 0;
  while (n + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) return n + static_cast<size_t>(std::countr_zero(x ^ y) / 8);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// How many bytes from `i` on start no match of three or more: neither a run of the byte before
// nor the bytes one row up (`rowBytes` back, looked at only from the second row on). At most
// n - i. A drawing's bytes are mostly one or the other, and where they are not, finding the
// next match a vector of bytes at a time spares a mispredicted branch for every byte.
size_t LiteralsBefore(const uint8_t* p, size_t i, size_t n, size_t rowBytes) {
  size_t k = i;
#if defined(__SSE2__)
  // Starts j of a match of three in the 48 bytes from k: eq[j] && eq[j + 1] && eq[j + 2], for
  // j below 32, as bit masks.
  const auto eqMask = [](const uint8_t* a, const uint8_t* b) {
    uint64_t m = 0;
    for (int v = 0; v < 3; ++v) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * v));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * v));
      m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))))
           << (16 * v);
    }
    return m & (m >> 1) & (m >> 2) & 0xFFFFFFFFu;
  };
  for (k = std::max<size_t>(k, 1); k + 48 <= n; k += 32) {
    uint64_t starts = eqMask(p + k, p + k - 1);
    if (k >= rowBytes) starts |= eqMask(p + k, p + k - rowBytes);
    if (starts != 0) return k + static_cast<size_t>(std::countr_zero(starts)) - i;
  }
#endif
  for (; k < n; ++k) {
    const size_t limit = std::min<size_t>(3, n - k);
    if (limit == 3 && k >= 1 && SameBytes(p + k, p + k - 1, 3) == 3) break;
    if (limit == 3 && k >= rowBytes && SameBytes(p + k, p + k - rowBytes, 3) == 3) break;
  }
  return k - i;
}

// A token: a run of literal bytes (kLiterals and their number; the bytes are the input's, in
// order), or a match (kMatch, the length, and whether it copies the row above).
constexpr uint32_t kLiterals = 1u << 31;
constexpr uint32_t kMatch = 1u << 30;
constexpr uint32_t kFromRowAbove = 1u << 15;
constexpr uint32_t kMaxLiteralRun = (1u << 30) - 1;

// Counts bytes into four histograms by turns, so that a byte repeated does not wait for its
// own count; they are summed at the end.
using Histograms = std::array<std::array<uint32_t, 256>, 4>;

void CountBytes(const uint8_t* p, size_t n, Histograms& h) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++h[0][p[i]];
    ++h[1][p[i + 1]];
    ++h[2][p[i + 2]];
    ++h[3][p[i + 3]];
  }
  for (; i < n; ++i) ++h[i & 3][p[i]];
}

// The code-length sequence of a block header, run-length coded: a length 0-15, 16 (the last
// length 3-6 times more), 17 (3-10 zeros) or 18 (11-138 zeros), with its extra bits.
struct LengthToken {
  uint8_t symbol;
  uint8_t extra;
};

std::vector<LengthToken> RunLengths(const std::vector<uint8_t>& lengths) {
  std::vector<LengthToken> out;
  for (size_t i = 0; i < lengths.size();) {
    const uint8_t l = lengths[i];
    size_t run = 1;
    while (i + run < lengths.size() && lengths[i + run] == l) ++run;
    size_t left = run;
    if (l == 0) {
      while (left >= 11) {
        const size_t n = std::min<size_t>(left, 138);
        out.push_back({18, static_cast<uint8_t>(n - 11)});
        left -= n;
      }
      if (left >= 3) {
        out.push_back({17, static_cast<uint8_t>(left - 3)});
        left = 0;
      }
    } else {
      out.push_back({l, 0});
      --left;
      while (left >= 3) {
        const size_t n = std::min<size_t>(left, 6);
        out.push_back({16, static_cast<uint8_t>(n - 3)});
        left -= n;
      }
    }
    for (; left > 0; --left) out.push_back({l, 0});
    i += run;
  }
  return out;
}

void PutBigEndian32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

namespace {

// One strip of the data, bytes [from, to), as one dynamic-code block; a strip that is not the
// last ends with an empty stored block, which brings the stream to a byte boundary, so that
// strips coded apart follow each other byte for byte. A match may copy bytes of the strips
// before, which the decoder has by then.
std::vector<uint8_t> DeflateStrip(const uint8_t* p, size_t from, size_t to, size_t rowBytes,
                                  bool last) {
  // The matches: greedy, each the longer of a run of the byte before and the bytes one row up.
  std::vector<uint32_t> tokenStore((to - from) / kMinMatch * 2 + 4);
  uint32_t* const tokens = tokenStore.data();
  size_t tokenCount = 0;
  std::vector<uint32_t> litLenFreq(kLitLenSymbols, 0), distFreq(kDistanceSymbols, 0);
  Histograms literalFreq{};
  const uint8_t runCode = DistanceCode(1);
  const uint8_t rowCode = DistanceCode(static_cast<uint32_t>(rowBytes));
  for (size_t i = from; i < to;) {
    for (size_t literals = LiteralsBefore(p, i, to, rowBytes); literals > 0;) {
      const auto run = static_cast<uint32_t>(std::min<size_t>(literals, kMaxLiteralRun));
      tokens[tokenCount++] = kLiterals | run;
      CountBytes(p + i, run, literalFreq);
      i += run;
      literals -= run;
    }
    if (i >= to) break;
    // A match of three at least starts here: the longer of the two, the row above on a tie.
    const size_t limit = std::min(kMaxMatch, to - i);
    const size_t run = i >= 1 ? SameBytes(p + i, p + i - 1, limit) : 0;
    const size_t up = i >= rowBytes ? SameBytes(p + i, p + i - rowBytes, limit) : 0;
    const size_t best = std::max(run, up);
    const bool above = up >= run;
    tokens[tokenCount++] = kMatch | static_cast<uint32_t>(best) | (above ? kFromRowAbove : 0);
    ++litLenFreq[257 + kLengthCode[best]];
    ++distFreq[above ? rowCode : runCode];
    i += best;
  }
  for (int b = 0; b < 256; ++b)
    litLenFreq[b] = literalFreq[0][b] + literalFreq[1][b] + literalFreq[2][b] + literalFreq[3][b];
  ++litLenFreq[kEndOfBlock];
  // A block always has a distance code, if only one that is never used.
  if (std::all_of(distFreq.begin(), distFreq.end(), [](uint32_t f) { return f == 0; }))
    distFreq[0] = 1;

  const HuffmanCode litLen = Canonical(CodeLengths(litLenFreq, kMaxCodeBits));
  const HuffmanCode dist = Canonical(CodeLengths(distFreq, kMaxCodeBits));
  size_t hlit = kLitLenSymbols;
  while (hlit > 257 && litLen.lengths[hlit - 1] == 0) --hlit;
  size_t hdist = kDistanceSymbols;
  while (hdist > 1 && dist.lengths[hdist - 1] == 0) --hdist;
  std::vector<uint8_t> allLengths(litLen.lengths.begin(), litLen.lengths.begin() + hlit);
  allLengths.insert(allLengths.end(), dist.lengths.begin(), dist.lengths.begin() + hdist);
  const std::vector<LengthToken> lengthTokens = RunLengths(allLengths);
  std::vector<uint32_t> lengthFreq(kCodeLengthSymbols, 0);
  for (const LengthToken& t : lengthTokens) ++lengthFreq[t.symbol];
  const HuffmanCode lengthCode = Canonical(CodeLengths(lengthFreq, kMaxCodeLengthBits));
  size_t hclen = kCodeLengthSymbols;
  while (hclen > 4 && lengthCode.lengths[kCodeLengthOrder[hclen - 1]] == 0) --hclen;

  // The block's size in bits, to the bit: its header, then each symbol's code and extra bits.
  uint64_t blockBits = 3 + 5 + 5 + 4 + 3 * hclen;
  for (const LengthToken& t : lengthTokens)
    blockBits += lengthCode.lengths[t.symbol] + (t.symbol == 16   ? 2
                                                 : t.symbol == 17 ? 3
                                                 : t.symbol == 18 ? 7
                                                                  : 0);
  for (size_t s = 0; s < kLitLenSymbols; ++s)
    blockBits +=
        uint64_t{litLenFreq[s]} * (litLen.lengths[s] + (s > 256 ? kLengthExtra[s - 257] : 0));
  for (size_t s = 0; s < kDistanceSymbols; ++s)
    blockBits += uint64_t{distFreq[s]} * (dist.lengths[s] + kDistanceExtra[s]);
  // The stored block's header and padding and its LEN and NLEN, and room for the writer's last
  // whole word.
  std::vector<uint8_t> out((blockBits + 7) / 8 + 1 + 4 + 8);
  BitWriter bits(out.data());
  bits.PutNow(last ? 1 : 0, 1);  // the last block?
  bits.PutNow(2, 2);             // dynamic Huffman codes
  bits.PutNow(static_cast<uint32_t>(hlit - 257), 5);
  bits.PutNow(static_cast<uint32_t>(hdist - 1), 5);
  bits.PutNow(static_cast<uint32_t>(hclen - 4), 4);
  for (size_t i = 0; i < hclen; ++i) bits.PutNow(lengthCode.lengths[kCodeLengthOrder[i]], 3);
  for (const LengthToken& t : lengthTokens) {
    bits.Put(lengthCode.codes[t.symbol], lengthCode.lengths[t.symbol]);
    if (t.symbol == 16) bits.Put(t.extra, 2);
    if (t.symbol == 17) bits.Put(t.extra, 3);
    if (t.symbol == 18) bits.Put(t.extra, 7);
    bits.Flush();
  }

  // Each match as its length code, length extra bits, distance code and distance extra bits.
  struct MatchCode {
    uint32_t bits;
    uint8_t count;
  };
  const auto distanceField = [&](uint8_t code, uint32_t distance) {
    return MatchCode{dist.codes[code] | (distance - kDistanceBase[code]) << dist.lengths[code],
                     static_cast<uint8_t>(dist.lengths[code] + kDistanceExtra[code])};
  };
  const MatchCode runField = distanceField(runCode, 1);
  const MatchCode rowField = distanceField(rowCode, static_cast<uint32_t>(rowBytes));
  std::array<MatchCode, kMaxMatch + 1> lengthField{};
  for (size_t len = kMinMatch; len <= kMaxMatch; ++len) {
    const uint8_t code = kLengthCode[len];
    const size_t symbol = 257 + code;
    lengthField[len] = {litLen.codes[symbol] | static_cast<uint32_t>(len - kLengthBase[code])
                                                   << litLen.lengths[symbol],
                        static_cast<uint8_t>(litLen.lengths[symbol] + kLengthExtra[code])};
  }
  const uint8_t* next = p + from;  // the next input byte a literal run codes
  for (size_t k = 0; k < tokenCount; ++k) {
    const uint32_t t = tokens[k];
    if (t & kLiterals) {
      // Two literals of at most 15 bits each between flushes.
      const uint8_t* end = next + (t & kMaxLiteralRun);
      for (; next + 2 <= end; next += 2) {
        bits.Put(litLen.codes[next[0]], litLen.lengths[next[0]]);
        bits.Put(litLen.codes[next[1]], litLen.lengths[next[1]]);
        bits.Flush();
      }
      if (next < end) {
        bits.PutNow(litLen.codes[*next], litLen.lengths[*next]);
        ++next;
      }
      continue;
    }
    const MatchCode& l = lengthField[t & 0x1FF];
    bits.Put(l.bits, l.count);
    const MatchCode& d = (t & kFromRowAbove) ? rowField : runField;
    bits.Put(d.bits, d.count);
    bits.Flush();
    next += t & 0x1FF;
  }
  bits.PutNow(litLen.codes[kEndOfBlock], litLen.lengths[kEndOfBlock]);
  if (!last) {
    bits.PutNow(0, 3);             // a stored block, not the last, ...
    uint8_t* end = bits.Finish();  // ... from the next byte boundary: LEN 0, NLEN FFFFh
    end[0] = 0x00;
    end[1] = 0x00;
    end[2] = 0xFF;
    end[3] = 0xFF;
    out.resize(static_cast<size_t>(end + 4 - out.data()));
  } else {
    out.resize(static_cast<size_t>(bits.Finish() - out.data()));
  }
  return out;
}

}  // namespace

std::vector<uint8_t> DeflateRows(std::span<const uint8_t> data, size_t rowBytes,
                                 unsigned maxThreads) {
  rowBytes = std::clamp<size_t>(rowBytes, 1, kMaxDistance);
  const size_t n = data.size();
  // The strips, at row boundaries, are as many whatever the machine, so the bytes written are
  // the same on every machine; they are coded side by side, on up to one thread each.
  const size_t rows = (n + rowBytes - 1) / rowBytes;
  const size_t strips = n < kMinStripBytes * 2 ? 1 : std::min(kStrips, rows);
  std::vector<std::vector<uint8_t>> coded(strips);
  const auto stripEnd = [&](size_t s) { return std::min(n, rows * s / strips * rowBytes); };
  const auto code = [&](size_t s) {
    coded[s] = DeflateStrip(data.data(), stripEnd(s), stripEnd(s + 1), rowBytes, s + 1 == strips);
  };
  RunPieces(strips, maxThreads, code);
  size_t total = 2 + 4;
  for (const std::vector<uint8_t>& c : coded) total += c.size();
  std::vector<uint8_t> out;
  out.reserve(total);
  out.push_back(0x78);  // deflate with a 32 KB window
  out.push_back(0x01);  // no dictionary, the fastest level: (78h * 256 + 01h) is a multiple of 31
  for (const std::vector<uint8_t>& c : coded) out.insert(out.end(), c.begin(), c.end());
  out.resize(total);
  PutBigEndian32(out.data() + total - 4, libdeflate_adler32(1, data.data(), n));
  return out;
}

}  // namespace wd::tools
