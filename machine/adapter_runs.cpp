// Runs of window accesses: a span's latched writes, a column's, and the copies through the
// latches. Each run is cut into pieces that stay inside one 32 KB half of the window, so that
// one bank base serves the whole piece; a piece wholly inside display memory is done on the
// cells directly, with the write path chosen once for the piece and, for spans, four or eight
// cells at a time (SSE2, or AVX2 where the processor has it), or as plain stores where the
// result does not depend on the old cells.
#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "machine/adapter.h"

namespace wd::machine {
namespace {

constexpr uint32_t kHalfWindow = 0x8000;

// Four cells as one SSE2 word, eight as one AVX2 word (GCC/Clang vector extensions).
using Cells4 = uint32_t __attribute__((vector_size(16)));
using Cells8 = uint32_t __attribute__((vector_size(32)));

// The two read-modify-write shapes of the drawing paths: (cell AND keep) OR set, which is
// replace, AND and OR, and cell XOR flip, over n consecutive cells. V is the vector word.
template <class V>
[[gnu::always_inline]] inline void KeepSetCells(uint32_t* p, uint32_t n, uint32_t keep,
                                                uint32_t set) {
  constexpr uint32_t kLanes = sizeof(V) / sizeof(uint32_t);
  uint32_t* const end = p + n;
  for (; static_cast<uint32_t>(end - p) >= kLanes; p += kLanes) {
    V c;
    std::memcpy(&c, p, sizeof c);
    c = (c & keep) | set;
    std::memcpy(p, &c, sizeof c);
  }
  for (; p != end; ++p) *p = (*p & keep) | set;
}

template <class V>
[[gnu::always_inline]] inline void XorCells(uint32_t* p, uint32_t n, uint32_t flip) {
  constexpr uint32_t kLanes = sizeof(V) / sizeof(uint32_t);
  uint32_t* const end = p + n;
  for (; static_cast<uint32_t>(end - p) >= kLanes; p += kLanes) {
    V c;
    std::memcpy(&c, p, sizeof c);
    c ^= flip;
    std::memcpy(p, &c, sizeof c);
  }
  for (; p != end; ++p) *p ^= flip;
}

void KeepSetSse2(uint32_t* p, uint32_t n, uint32_t keep, uint32_t set) {
  KeepSetCells<Cells4>(p, n, keep, set);
}
void XorSse2(uint32_t* p, uint32_t n, uint32_t flip) { XorCells<Cells4>(p, n, flip); }
[[gnu::target("avx2")]] void KeepSetAvx2(uint32_t* p, uint32_t n, uint32_t keep, uint32_t set) {
  KeepSetCells<Cells8>(p, n, keep, set);
}
[[gnu::target("avx2")]] void XorAvx2(uint32_t* p, uint32_t n, uint32_t flip) {
  XorCells<Cells8>(p, n, flip);
}

bool gUseAvx2 = __builtin_cpu_supports("avx2");

// n consecutive cells from p become (cell AND keep) OR set. Where keep is 0 the old cells do not
// matter and the piece is stored, not read: every byte of set is then the same (each plane byte
// of a drawing path is 00h or FFh, or the one byte a replace gives every plane), so the store
// is a memset.
void KeepSetRun(uint32_t* p, uint32_t n, uint32_t keep, uint32_t set) {
  if (keep == 0) {
    std::memset(p, static_cast<int>(set & 0xFF), n * sizeof(uint32_t));
  } else if (gUseAvx2) {
    KeepSetAvx2(p, n, keep, set);
  } else {
    KeepSetSse2(p, n, keep, set);
  }
}

void XorRun(uint32_t* p, uint32_t n, uint32_t flip) {
  if (gUseAvx2) {
    XorAvx2(p, n, flip);
  } else {
    XorSse2(p, n, flip);
  }
}

// What a latched write of one byte does to a cell under a drawing path (any but the general
// combine): ((cell AND keep) OR set) XOR flip. Replace, AND and OR leave flip 0; XOR keeps every
// bit and flips; the latch copy gives each cell back what it held.
struct CellOp {
  uint32_t keep, set, flip;
  uint32_t operator()(uint32_t c) const { return ((c & keep) | set) ^ flip; }
};

inline CellOp OpOf(WritePath path, uint32_t mapMask, uint8_t value) {
  const uint32_t d = value * 0x01010101u;
  switch (path) {
    case WritePath::kReplace:
      return {~mapMask, d & mapMask, 0};
    case WritePath::kAnd:
      return {d | ~mapMask, 0, 0};
    case WritePath::kOr:
      return {~(d & mapMask), d & mapMask, 0};
    case WritePath::kXor:
      return {~0u, 0, d & mapMask};
    default:  // the latches
      return {~0u, 0, 0};
  }
}

// op on n cells from p, `step` cells apart, each marking its written block, `markStep` marks
// apart from m: a column, four cells a pass.
template <class Op>
[[gnu::always_inline]] inline void ColumnCells(uint32_t* p, uint8_t* m, uint32_t n, uint32_t step,
                                               uint32_t markStep, Op op) {
  for (; n >= 4; n -= 4, p += 4 * step, m += 4 * markStep) {
    op(p[0]);
    m[0] = 1;
    op(p[step]);
    m[markStep] = 1;
    op(p[2 * step]);
    m[2 * markStep] = 1;
    op(p[3 * step]);
    m[3 * markStep] = 1;
  }
  for (; n > 0; --n, p += step, m += markStep) op(*p), *m = 1;
}

// The op on n consecutive cells from p.
inline void ApplyRun(uint32_t* p, uint32_t n, const CellOp& op) {
  if (op.flip != 0) {
    XorRun(p, n, op.flip);
  } else if (op.keep != ~0u) {
    KeepSetRun(p, n, op.keep, op.set);
  }
}

// Display memory as a list of latched writes reaches it: window offsets through two bank bases.
struct Cells {
  uint32_t* mem;
  uint32_t size;
  uint32_t base[2];
  uint8_t* written;  // the adapter's written-block marks

  // Each listed cell becomes op(cell, mask), in order; returns the last cell read (FFh in every
  // plane past the end of memory, where the write is dropped).
  template <class Op>
  uint32_t Each(const uint32_t* pixels, uint32_t count, Op op) const {
    // On the screen both halves lie in display memory and the loop goes without the test.
    if (InMemory()) return EachIn<false>(pixels, count, op);
    return EachIn<true>(pixels, count, op);
  }

  // Both halves of the window lie in display memory: no window offset reaches past its end.
  bool InMemory() const {
    return uint64_t{base[0]} + kHalfWindow <= size && uint64_t{base[1]} + 2 * kHalfWindow <= size;
  }

  template <bool kPastEndPossible, class Op>
  uint32_t EachIn(const uint32_t* pixels, uint32_t count, Op op) const {
    uint32_t latch = 0;
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t offset = pixels[k] & 0xFFFFu;
      const uint32_t addr = offset + base[offset >> 15];
      if (kPastEndPossible && addr >= size) {
        latch = 0xFFFFFFFFu;
        continue;
      }
      latch = mem[addr];
      mem[addr] = op(latch, static_cast<uint8_t>(pixels[k] >> 16));
      written[addr >> Adapter::kWrittenBlockShift] = 1;
    }
    return latch;
  }
};

// A glyph's rows as LatchedBitRowsRun names them, on the cells: each access through the bank
// base of its half, as the list does.
template <bool kPastEndPossible, class Op>
uint32_t BitRowsOn(const Cells& cells, uint16_t offset, uint32_t rows, uint16_t rowStep,
                   const uint8_t* bits, uint8_t shift, Op op) {
  uint32_t latch = 0;
  const auto write = [&](uint16_t o, uint8_t mask) {
    const uint32_t addr = o + cells.base[o >> 15];
    if (kPastEndPossible && addr >= cells.size) {
      latch = 0xFFFFFFFFu;
      return;
    }
    latch = cells.mem[addr];
    cells.mem[addr] = op(latch, mask);
    cells.written[addr >> Adapter::kWrittenBlockShift] = 1;
  };
  if (shift == 0) {
    for (uint32_t r = 0; r < rows; ++r, offset = static_cast<uint16_t>(offset + rowStep))
      write(offset, bits[r]);
    return latch;
  }
  for (uint32_t r = 0; r < rows; ++r, offset = static_cast<uint16_t>(offset + rowStep)) {
    write(offset, static_cast<uint8_t>(bits[r] >> shift));
    write(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(bits[r] << (8 - shift)));
  }
  return latch;
}

// How BitRowsAt combines a row's two cells, as one 64-bit word.
enum class PairPath : uint8_t { kOr, kXor };

// The two masks of a row of b at bit position 8 - spill, each spread to the four plane bytes:
// the first byte's in the low 32 bits, the spill byte's in the high.
inline uint64_t SpreadPair(uint8_t b, uint8_t spill) {
  const uint32_t w = uint32_t{b} << spill;
  return ((w >> 8) | uint64_t{w & 0xFFu} << 32) * 0x01010101u;
}

// The same rows when every access lies in one half of the window and in display memory and the
// rows are a whole number of mark blocks apart: from cell p (its mark at `mark`, its spill
// byte's `spillMark` blocks on), the rows d cells apart, in order (rows may overlap when d is
// small). op is the same combine for a row of one cell.
template <PairPath kPath, class Op>
uint32_t BitRowsAt(uint32_t* p, uint8_t* mark, uint32_t spillMark, int32_t d, uint32_t rows,
                   const uint8_t* bits, uint8_t shift, uint32_t mm, Op op) {
  const int32_t dMarks = d / (1 << Adapter::kWrittenBlockShift);
  uint32_t latch = 0;
  if (shift == 0) {
    for (; rows != 0; --rows, ++bits, p += d, mark += dMarks) {
      latch = *p;
      *p = op(latch, *bits);
      *mark = 1;
    }
    return latch;
  }
  const uint8_t spill = static_cast<uint8_t>(8 - shift);
  const uint64_t mm64 = mm | uint64_t{mm} << 32;
  for (; rows != 0; --rows, ++bits, p += d, mark += dMarks) {
    // The first cell is read and written before the spill cell is read; they are two cells, so
    // reading both first is the same.
    const uint64_t m = SpreadPair(*bits, spill) & mm64;
    uint64_t c;
    std::memcpy(&c, p, sizeof c);
    latch = static_cast<uint32_t>(c >> 32);
    c = kPath == PairPath::kOr ? c | m : c ^ m;
    std::memcpy(p, &c, sizeof c);
    mark[0] = 1;
    mark[spillMark] = 1;
  }
  return latch;
}

// Steps of `step` from `offset` that stay in its 32 KB half, at most `count`. Offsets wrap at
// 64 KB, and the halves end at 7FFFh and FFFFh, so a piece never wraps.
// Spans (step 1) and columns (step 128) need no division.
inline uint32_t PieceLength(uint16_t offset, uint32_t count, uint32_t step) {
  const uint32_t room = kHalfWindow - 1 - (offset & (kHalfWindow - 1));
  const uint32_t steps = step == 1 ? room : step == 128 ? room >> 7 : room / step;
  return std::min(count, steps + 1);
}

// Where a line's walk is: its window offset, kept unwrapped (its low 16 bits are the offset),
// its mask in every plane byte (the bytes stay alike as the mask rotates), the error term and
// the writes still to make.
struct LineWalk {
  int32_t offset;
  uint32_t spread;
  int16_t error;
  uint32_t left;
};

// A step of the mask one pixel right (left when kBack): a 32-bit rotation of the spread mask
// moves every plane byte's bit alike, and the bit rotated out says whether the byte changes.
template <bool kBack>
[[gnu::always_inline]] inline void StepAcross(LineWalk& w) {
  if constexpr (kBack) {
    const uint32_t out = w.spread >> 31;
    w.spread = std::rotl(w.spread, 1);
    w.offset -= static_cast<int32_t>(out);
  } else {
    const uint32_t out = w.spread & 1;
    w.spread = std::rotr(w.spread, 1);
    w.offset += static_cast<int32_t>(out);
  }
}

// The walk's step after a write: the major step, then the minor step or none by the error term.
template <bool kAlongX, bool kBack>
[[gnu::always_inline]] inline void StepLine(LineWalk& w, int16_t straight, int16_t diagonal) {
  if constexpr (kAlongX) {
    StepAcross<false>(w);
  } else {
    w.offset += Adapter::kRowBytes;
  }
  if (w.error > 0) {
    if constexpr (kAlongX) {
      w.offset += kBack ? -static_cast<int32_t>(Adapter::kRowBytes) : Adapter::kRowBytes;
    } else {
      StepAcross<kBack>(w);
    }
    w.error = static_cast<int16_t>(w.error + diagonal);
  } else {
    w.error = static_cast<int16_t>(w.error + straight);
  }
}

inline void StepLine(LineWalk& w, bool alongX, bool back, int16_t straight, int16_t diagonal) {
  if (alongX) {
    back ? StepLine<true, true>(w, straight, diagonal)
         : StepLine<true, false>(w, straight, diagonal);
  } else {
    back ? StepLine<false, true>(w, straight, diagonal)
         : StepLine<false, false>(w, straight, diagonal);
  }
}

// One half of the window where it lies in display memory: its cells from its first offset
// `low` (0 or 8000h), `span` of them, and the display address of the first.
struct HalfCells {
  uint32_t* cells;
  uint8_t* written;
  uint32_t first;
  int32_t low;
  uint32_t span;

  // The walk's writes while it stays in the half, each cell becoming op(cell, spread mask);
  // returns the last cell read. Stops with w where the walk left the half, or with w.left 0.
  template <bool kAlongX, bool kBack, class Op>
  uint32_t Walk(LineWalk& walk, int16_t straight, int16_t diagonal, Op op) const {
    // All in locals: the marks are bytes, whose stores could otherwise alias the walk.
    // The offset is kept from the half's first cell, so that one unsigned test finds the walk
    // leaving it either way. The half starts on a bank granule, a whole number of mark blocks.
    LineWalk w = walk;
    w.offset -= low;
    uint32_t* const c = cells;
    uint8_t* const marks = written + (first >> Adapter::kWrittenBlockShift);
    const uint32_t n = span;
    uint32_t latch = 0;
    for (;;) {
      const uint32_t at = static_cast<uint32_t>(w.offset);
      if (at >= n) break;
      latch = c[at];
      c[at] = op(latch, w.spread);
      marks[at >> Adapter::kWrittenBlockShift] = 1;
      if (--w.left == 0) break;
      StepLine<kAlongX, kBack>(w, straight, diagonal);
    }
    w.offset += low;
    walk = w;
    return latch;
  }

  template <class Op>
  uint32_t Walk(LineWalk& w, bool alongX, bool back, int16_t straight, int16_t diagonal,
                Op op) const {
    if (alongX) {
      return back ? Walk<true, true>(w, straight, diagonal, op)
                  : Walk<true, false>(w, straight, diagonal, op);
    }
    return back ? Walk<false, true>(w, straight, diagonal, op)
                : Walk<false, false>(w, straight, diagonal, op);
  }
};

// Where one reflection of an outline's point lies across its row: the byte from the row's start
// and the pixel's mask in every plane byte. Offsets are kept modulo 2^32, whose low 16 bits are
// the window offset; where the outline lies in one half of the window they are the offsets.
struct Across {
  uint32_t byte;
  uint32_t spread;
};

// Each pixel's mask within its byte, in every plane byte.
constexpr uint32_t kSpreadPixel[8] = {0x80808080u, 0x40404040u, 0x20202020u, 0x10101010u,
                                      0x08080808u, 0x04040404u, 0x02020202u, 0x01010101u};

inline Across AcrossAt(int32_t x) { return {static_cast<uint32_t>(x >> 3), kSpreadPixel[x & 7]}; }

[[gnu::always_inline]] inline void StepRight(Across& p) {
  const uint32_t out = p.spread & 1;
  p.spread = std::rotr(p.spread, 1);
  p.byte += out;
}

[[gnu::always_inline]] inline void StepLeft(Across& p) {
  const uint32_t out = p.spread >> 31;
  p.spread = std::rotl(p.spread, 1);
  p.byte -= out;
}

// The walk of LatchedOctantsRun, each write handed to `write(offset, spread mask, row)` in order,
// row being the offset of the start of its row.
// Returns the number of writes. The reflections step from the point before: those at x +/- a one
// pixel across and those at rows +/- a one row each step, those at x +/- b and rows +/- b when b
// drops.
template <class Write>
[[gnu::always_inline]] inline uint32_t OctantsWalk(uint16_t row, int32_t x, int16_t r, int16_t sx,
                                                   int16_t sy, Write write) {
  constexpr uint32_t kRow = Adapter::kRowBytes;
  Across plusA = AcrossAt(x + sx), minusA = AcrossAt(x - sx);
  Across plusB = AcrossAt(x + r + sx), minusB = AcrossAt(x - r - sx);
  const uint32_t toA = kRow * static_cast<uint32_t>(int32_t{sy});
  const uint32_t toB = kRow * static_cast<uint32_t>(int32_t{r} + sy);
  // The rows above the centre's mirror those below: each is twice the centre's offset less its
  // mirror, which saves the walk two registers.
  const uint32_t twice = 2u * row;
  uint32_t belowA = row + toA, belowB = row + toB;
  // The decision term's two increments, 2a + 3 and 2(a - b) + 5, kept as they step; the walk
  // goes on while a <= b, that is while the second is at most 5. After the point a = b the next
  // step leaves a above b: the walk's end needs no test of its own.
  int16_t decision = static_cast<int16_t>(1 - r);
  int32_t east = 3, southEast = 5 - 2 * int32_t{r};
  do {
    const uint32_t aboveA = twice - belowA, aboveB = twice - belowB;
    write(belowB + plusA.byte, plusA.spread, belowB);
    write(belowA + plusB.byte, plusB.spread, belowA);
    write(aboveA + plusB.byte, plusB.spread, aboveA);
    write(aboveA + minusB.byte, minusB.spread, aboveA);
    write(belowA + minusB.byte, minusB.spread, belowA);
    write(aboveB + plusA.byte, plusA.spread, aboveB);
    write(aboveB + minusA.byte, minusA.spread, aboveB);
    write(belowB + minusA.byte, minusA.spread, belowB);
    if (decision < 0) {
      decision = static_cast<int16_t>(decision + east);
      southEast += 2;
    } else {
      decision = static_cast<int16_t>(decision + southEast);
      southEast += 4;
      belowB -= kRow;
      StepLeft(plusB);
      StepRight(minusB);
    }
    east += 2;
    belowA += kRow;
    StepRight(plusA);
    StepLeft(minusA);
  } while (southEast <= 5);
  // Eight writes for each step a took from 0.
  return static_cast<uint32_t>(4 * (east - 3));
}

// walk(op) with the op of the write path (any but the general combine) on a cell and a spread
// mask (a byte in every plane byte), as OpOf gives it, each path a loop of its own; with every
// plane enabled, as the driver draws, OR and XOR go without the map mask. Returns what walk
// returns.
template <class Walk>
[[gnu::always_inline]] inline uint32_t WithPathOp(WritePath path, uint32_t mm, Walk walk) {
  switch (path) {
    case WritePath::kReplace:
      return walk([mm](uint32_t c, uint32_t m) { return (c & ~mm) | (m & mm); });
    case WritePath::kAnd:
      return walk([mm](uint32_t c, uint32_t m) { return c & (m | ~mm); });
    case WritePath::kOr:
      return mm == ~0u ? walk([](uint32_t c, uint32_t m) { return c | m; })
                       : walk([mm](uint32_t c, uint32_t m) { return c | (m & mm); });
    case WritePath::kXor:
      return mm == ~0u ? walk([](uint32_t c, uint32_t m) { return c ^ m; })
                       : walk([mm](uint32_t c, uint32_t m) { return c ^ (m & mm); });
    default:  // the latches: each cell keeps what it holds
      return walk([](uint32_t c, uint32_t) { return c; });
  }
}

}  // namespace

void Adapter::LatchedLineRun(uint16_t offset, uint8_t mask, uint16_t count, bool alongX,
                             bool minorBack, int16_t error, int16_t straight, int16_t diagonal) {
  LineWalk w{offset, Spread(mask), error, count};
  const uint32_t mm = Bits(mapMask32_);
  uint32_t onCells = 0;
  while (w.left != 0) {
    // The walk on the cells while it stays in the half of the window it has reached, where that
    // lies in display memory: the write path and the bank base once a half, the counters once,
    // the latches from the last read.
    w.offset = static_cast<uint16_t>(w.offset);
    const uint32_t h = static_cast<uint32_t>(w.offset) >> 15;
    const uint32_t first = (h << 15) + Bits(bankBase_[h]);
    if (writePath_ != WritePath::kGeneral && !Wraps() && first < planeBytes_) {
      const HalfCells half{mem_.data() + first, written_.data(), first,
                           static_cast<int32_t>(h << 15),
                           std::min(kHalfWindow, planeBytes_ - first)};
      const uint32_t before = w.left;
      const uint32_t latch = WithPathOp(writePath_, mm, [&](auto op) {
        return half.Walk(w, alongX, minorBack, straight, diagonal, op);
      });
      if (w.left != before) {
        latch_ = AsWord(latch);
        onCells += before - w.left;
        continue;
      }
    }
    // A pixel past the end of memory, or under the general combine: one access pair.
    const uint16_t at = static_cast<uint16_t>(w.offset);
    (void)WindowRead(at);
    WindowWrite(at, static_cast<uint8_t>(w.spread));
    if (--w.left != 0) StepLine(w, alongX, minorBack, straight, diagonal);
  }
  counters_.windowReads += onCells;
  counters_.windowWrites += onCells;
}

void Adapter::LatchedOctantsRun(uint16_t row, int16_t x, int16_t r, int16_t sx, int16_t sy) {
  // Every offset lies within the outline's box. When the box lies in display memory through one
  // bank base (in one half of the window, or in both where they map alike), the walk is done on
  // the cells with the write path chosen once, the counters added once, the latches from the
  // last read.
  if (r >= 0 && sx >= 0 && sy >= 0 && writePath_ != WritePath::kGeneral && !Wraps()) {
    const int32_t reachY = static_cast<int32_t>(kRowBytes) * (int32_t{r} + sy);
    const int32_t low = row - reachY + ((int32_t{x} - r - sx) >> 3);
    const int32_t high = row + reachY + ((int32_t{x} + r + sx) >> 3);
    const uint32_t base = Bits(bankBase_[(low >> 15) & 1]);
    if (low >= 0 && high <= 0xFFFF && ((low >> 15) == (high >> 15) || base == Bits(bankBase_[1])) &&
        base + static_cast<uint32_t>(high) < planeBytes_) {
      // A bank base is a whole number of granules, and so of mark blocks.
      uint32_t* const cells = mem_.data() + base;
      uint8_t* const marks = written_.data() + (base >> kWrittenBlockShift);
      const uint32_t mm = Bits(mapMask32_);
      uint32_t latch = 0;
      const auto walk = [&](auto op) {
        return OctantsWalk(row, x, r, sx, sy, [&](uint32_t off, uint32_t spread, uint32_t) {
          latch = cells[off];
          cells[off] = op(latch, spread);
          marks[off >> kWrittenBlockShift] = 1;
        });
      };
      const uint32_t writes = WithPathOp(writePath_, mm, walk);
      latch_ = AsWord(latch);
      counters_.windowReads += writes;
      counters_.windowWrites += writes;
      return;
    }
  }
  OctantsWalk(row, x, r, sx, sy, [this](uint32_t off, uint32_t spread, uint32_t) {
    (void)WindowRead(static_cast<uint16_t>(off));
    WindowWrite(static_cast<uint16_t>(off), static_cast<uint8_t>(spread));
  });
}

void Adapter::LatchedOctantsAcrossRun(uint16_t row, int16_t x, int16_t r, int16_t sx, int16_t sy,
                                      int16_t upperFrom, SelectHalf select) {
  // A write's row needs the upper half when it lies upperFrom rows or more below the centre's;
  // the first write's half is in force at the start.
  const uint32_t edge = row + kRowBytes * static_cast<uint32_t>(int32_t{upperFrom});
  const auto upperRow = [edge](uint32_t rowAt) { return static_cast<int32_t>(rowAt - edge) >= 0; };
  bool upper = int32_t{r} + sy >= upperFrom;
  if (writePath_ == WritePath::kGeneral || Wraps()) {
    OctantsWalk(row, x, r, sx, sy, [&](uint32_t off, uint32_t spread, uint32_t rowAt) {
      if (upperRow(rowAt) != upper) {
        upper = !upper;
        select(upper);
      }
      (void)WindowRead(static_cast<uint16_t>(off));
      WindowWrite(static_cast<uint16_t>(off), static_cast<uint8_t>(spread));
    });
    return;
  }
  // On the cells, each write through the bank base of its half of the window as the list's are,
  // the bases taken again after each change of half (which writes the bank registers alone); the
  // counters once, the latches from the last read.
  const uint32_t mm = Bits(mapMask32_);
  uint32_t* const mem = mem_.data();
  uint8_t* const marks = written_.data();
  uint32_t base[2] = {Bits(bankBase_[0]), Bits(bankBase_[1])};
  uint32_t wrap = wrapMask_;
  uint32_t latch = 0;
  const auto walk = [&](auto op) {
    return OctantsWalk(row, x, r, sx, sy, [&](uint32_t off, uint32_t spread, uint32_t rowAt) {
      if (upperRow(rowAt) != upper) [[unlikely]] {
        upper = !upper;
        select(upper);
        base[0] = Bits(bankBase_[0]);
        base[1] = Bits(bankBase_[1]);
        wrap = wrapMask_;
      }
      const uint32_t at = off & 0xFFFFu;
      const uint32_t addr = (at + base[at >> 15]) & wrap;
      if (addr >= planeBytes_) {
        latch = 0xFFFFFFFFu;
        return;
      }
      latch = mem[addr];
      mem[addr] = op(latch, spread);
      marks[addr >> kWrittenBlockShift] = 1;
    });
  };
  const uint32_t writes = WithPathOp(writePath_, mm, walk);
  latch_ = AsWord(latch);
  counters_.windowReads += writes;
  counters_.windowWrites += writes;
}

void Adapter::LatchedPiece(uint32_t addr, uint32_t n, uint32_t step, uint8_t value) {
  uint32_t* p = mem_.data() + addr;
  // Every byte is read before it is written, and no byte is written twice, so the latches end
  // holding the last byte as it was.
  latch_ = AsWord(p[(n - 1) * step]);
  const CellOp op = OpOf(writePath_, Bits(mapMask32_), value);
  if (step != 0 && step % (1u << kWrittenBlockShift) == 0 && writePath_ != WritePath::kGeneral) {
    // A column: each cell in a block of its own, marked in the loop that writes it.
    uint8_t* m = written_.data() + (addr >> kWrittenBlockShift);
    const uint32_t markStep = step >> kWrittenBlockShift;
    if (op.flip != 0) {
      ColumnCells(p, m, n, step, markStep, [f = op.flip](uint32_t& c) { c ^= f; });
    } else if (op.keep == ~op.set) {
      // OR, and any path whose result is op.set.
      ColumnCells(p, m, n, step, markStep, [s = op.set](uint32_t& c) { c |= s; });
    } else {
      ColumnCells(p, m, n, step, markStep,
                  [k = op.keep, s = op.set](uint32_t& c) { c = (c & k) | s; });
    }
    return;
  }
  if (step == 1 && n <= 8 && writePath_ != WritePath::kGeneral) {
    // A short span's whole bytes (a crosshair's arm, a narrow box's row): the cells in a plain
    // loop, at most two blocks to mark.
    MarkWritten(addr, addr + n - 1u);
    for (uint32_t i = 0; i < n; ++i) p[i] = op(p[i]);
    return;
  }
  MarkWritten(addr, n, step);
  if (writePath_ == WritePath::kGeneral) {
    const Word32 last = latch_;
    const uint32_t mm = Bits(mapMask32_);
    for (; n > 0; --n, p += step) {
      latch_ = AsWord(*p);
      *p ^= (CombineGeneral(value) ^ *p) & mm;
    }
    latch_ = last;
    return;
  }
  if (step == 1) {
    ApplyRun(p, n, op);
  } else if (op.flip != 0) {
    for (; n > 0; --n, p += step) *p ^= op.flip;
  } else if (op.keep == ~op.set) {
    for (; n > 0; --n, p += step) *p |= op.set;  // OR, and any path whose result is op.set
  } else {
    for (; n > 0; --n, p += step) *p = (*p & op.keep) | op.set;
  }
}

bool Adapter::UseAvx2(bool on) {
  gUseAvx2 = on && __builtin_cpu_supports("avx2");
  return gUseAvx2;
}

void Adapter::LatchedWriteRunPieces(uint16_t offset, uint16_t count, uint16_t step, uint8_t value) {
  if (step == 0 || step >= kHalfWindow || Wraps()) {
    // The same byte again and again, or steps that go backwards through the window: one access
    // pair at a time.
    for (uint32_t i = 0; i < count; ++i) {
      const uint16_t o = static_cast<uint16_t>(offset + i * step);
      (void)WindowRead(o);
      WindowWrite(o, value);
    }
    return;
  }
  uint32_t left = count;
  while (left > 0) {
    const uint32_t n = PieceLength(offset, left, step);
    const uint32_t addr = WindowToDisplay(offset);
    if (addr + (n - 1) * step < planeBytes_) {
      counters_.windowReads += n;
      counters_.windowWrites += n;
      LatchedPiece(addr, n, step, value);
    } else {
      for (uint32_t i = 0; i < n; ++i) {
        const uint16_t o = static_cast<uint16_t>(offset + i * step);
        (void)WindowRead(o);
        WindowWrite(o, value);
      }
    }
    offset = static_cast<uint16_t>(offset + n * step);
    left -= n;
  }
}

void Adapter::LatchCopyPiece(const uint32_t* from, uint32_t* to, uint32_t n) {
  const uint32_t mm = Bits(mapMask32_);
  if (to > from && to < from + n) {
    // The copy runs forward into bytes it has yet to read: byte by byte, as the loop does.
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t l = from[i];
      to[i] ^= (l ^ to[i]) & mm;
      latch_ = AsWord(l);
    }
    return;
  }
  // Every byte is read before anything overwrites it.
  const uint32_t last = from[n - 1];
  if (mm == 0xFFFFFFFFu) {
    std::memmove(to, from, n * sizeof(uint32_t));
  } else {
    for (uint32_t i = 0; i < n; ++i) to[i] ^= (from[i] ^ to[i]) & mm;
  }
  latch_ = AsWord(last);
}

void Adapter::CopyRun(uint16_t from, uint16_t to, uint16_t count) {
  if (Wraps()) [[unlikely]] {
    // A window across the 128 KB wrap: an access pair at a time.
    for (uint32_t i = 0; i < count; ++i) {
      WindowWrite(static_cast<uint16_t>(to + i), WindowRead(static_cast<uint16_t>(from + i)));
    }
    return;
  }
  uint32_t left = count;
  while (left > 0) {
    const uint32_t n = std::min(PieceLength(from, left, 1), PieceLength(to, left, 1));
    const uint32_t src = WindowToDisplay(from);
    const uint32_t dst = WindowToDisplay(to);
    if (writePath_ == WritePath::kLatches && src + n <= planeBytes_ && dst + n <= planeBytes_) {
      counters_.windowReads += n;
      counters_.windowWrites += n;
      MarkWritten(dst, dst + n - 1);
      LatchCopyPiece(mem_.data() + src, mem_.data() + dst, n);
    } else {
      for (uint32_t i = 0; i < n; ++i) {
        WindowWrite(static_cast<uint16_t>(to + i), WindowRead(static_cast<uint16_t>(from + i)));
      }
    }
    from = static_cast<uint16_t>(from + n);
    to = static_cast<uint16_t>(to + n);
    left -= n;
  }
}

void Adapter::LatchedRowsRun(uint16_t offset, uint16_t rows, uint16_t rowStep, uint16_t bytes,
                             uint8_t first, uint8_t middle, uint8_t last) {
  if (rows == 0 || bytes == 0) return;
  if (bytes == 1) return LatchedWriteRun(offset, rows, rowStep, first);
  if (rowStep == bytes && first == middle && middle == last) {
    // Rows that follow each other with one value throughout: one run along the window.
    for (uint32_t left = uint32_t{rows} * bytes; left > 0;) {
      const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(left, kHalfWindow));
      LatchedWriteRun(offset, n, 1, middle);
      offset = static_cast<uint16_t>(offset + n);
      left -= n;
    }
    return;
  }
  // A window across the 128 KB wrap goes an access at a time.
  const bool drawing = writePath_ != WritePath::kGeneral && !Wraps();
  const uint32_t mm = Bits(mapMask32_);
  const CellOp firstOp = OpOf(writePath_, mm, first);
  const CellOp middleOp = OpOf(writePath_, mm, middle);
  const CellOp lastOp = OpOf(writePath_, mm, last);
  const uint64_t extent = uint64_t{rows - 1u} * rowStep + bytes;
  const uint32_t top = WindowToDisplay(offset);
  if (drawing && (offset & (kHalfWindow - 1)) + extent <= kHalfWindow &&
      top + extent <= planeBytes_) {
    // Every row in one half and in display memory (a box in one half): one bank base, a row
    // a step, the counters once.
    uint32_t* p = mem_.data() + top;
    uint32_t latch = 0;
    for (uint32_t r = 0, addr = top; r < rows; ++r, addr += rowStep, p += rowStep) {
      MarkWritten(addr, addr + bytes - 1u);
      latch = p[bytes - 1];
      p[0] = firstOp(p[0]);
      ApplyRun(p + 1, bytes - 2u, middleOp);
      p[bytes - 1] = lastOp(p[bytes - 1]);
    }
    latch_ = AsWord(latch);
    counters_.windowReads += uint64_t{rows} * bytes;
    counters_.windowWrites += uint64_t{rows} * bytes;
    return;
  }
  // The rows done on the cells, counted once at the end.
  uint32_t onCells = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    const uint16_t o = static_cast<uint16_t>(offset + r * rowStep);
    const uint32_t addr = WindowToDisplay(o);
    if (drawing && (o & (kHalfWindow - 1)) + bytes <= kHalfWindow && addr + bytes <= planeBytes_) {
      // The row in one half and in display memory: on the cells, left to right.
      uint32_t* p = mem_.data() + addr;
      MarkWritten(addr, addr + bytes - 1u);
      latch_ = AsWord(p[bytes - 1]);
      p[0] = firstOp(p[0]);
      ApplyRun(p + 1, bytes - 2u, middleOp);
      p[bytes - 1] = lastOp(p[bytes - 1]);
      ++onCells;
      continue;
    }
    for (uint32_t i = 0; i < bytes; ++i) {
      const uint16_t at = static_cast<uint16_t>(o + i);
      (void)WindowRead(at);
      WindowWrite(at, i == 0 ? first : i + 1 == bytes ? last : middle);
    }
  }
  counters_.windowReads += uint64_t{onCells} * bytes;
  counters_.windowWrites += uint64_t{onCells} * bytes;
}

void Adapter::CopyRowsRun(uint16_t from, uint16_t fromStep, uint16_t to, uint16_t toStep,
                          uint16_t rows, uint16_t count) {
  // Short rows (an arrow's save-under and its copy back) whose source and destination each lie
  // in one half of the window and in display memory: the cells directly, a byte at a time in
  // the loop's order, so that a copy into bytes still to be read reads what it wrote.
  constexpr uint16_t kShortRow = 4;
  if (writePath_ == WritePath::kLatches && !Wraps() && rows != 0 && count != 0 &&
      count <= kShortRow) {
    const uint64_t fromSpan = uint64_t{rows - 1u} * fromStep + count - 1u;
    const uint64_t toSpan = uint64_t{rows - 1u} * toStep + count - 1u;
    const uint64_t fromEnd = from + fromSpan, toEnd = to + toSpan;
    if (fromEnd <= 0xFFFF && toEnd <= 0xFFFF && ((from ^ fromEnd) & kHalfWindow) == 0 &&
        ((to ^ toEnd) & kHalfWindow) == 0) {
      const uint32_t src = WindowToDisplay(from), dst = WindowToDisplay(to);
      if (src + fromSpan < planeBytes_ && dst + toSpan < planeBytes_) {
        const uint32_t mm = Bits(mapMask32_);
        if (mm == 0xFFFFFFFFu) {
          // All planes: each cell becomes the one read, and the latches end holding the last
          // cell read, which is the last one written.
          // Rows of n cells, n a constant for the arrow's one and two; at most four cells reach
          // at most two blocks.
          const auto copyRows = [&](auto n) {
            const uint32_t* f = mem_.data() + src;
            uint32_t* t = mem_.data() + dst;
            uint8_t* const marks = written_.data();
            for (uint32_t r = 0, d = dst; r < rows; ++r, d += toStep, f += fromStep, t += toStep) {
              for (uint32_t i = 0; i < n; ++i) t[i] = f[i];
              marks[d >> kWrittenBlockShift] = 1;
              marks[(d + n - 1u) >> kWrittenBlockShift] = 1;
            }
          };
          if (count == 1) {
            copyRows(std::integral_constant<uint32_t, 1>{});
          } else if (count == 2) {
            copyRows(std::integral_constant<uint32_t, 2>{});
          } else {
            copyRows(uint32_t{count});
          }
          latch_ = AsWord(mem_[dst + toSpan]);
          counters_.windowReads += uint32_t{rows} * count;
          counters_.windowWrites += uint32_t{rows} * count;
          return;
        }
        uint32_t latch = Bits(latch_);
        for (uint32_t r = 0; r < rows; ++r) {
          const uint32_t* const f = mem_.data() + src + r * fromStep;
          const uint32_t d = dst + r * toStep;
          uint32_t* const t = mem_.data() + d;
          for (uint32_t i = 0; i < count; ++i) {
            latch = f[i];
            t[i] ^= (latch ^ t[i]) & mm;
          }
          MarkWritten(d, d + count - 1u);
        }
        latch_ = AsWord(latch);
        counters_.windowReads += uint32_t{rows} * count;
        counters_.windowWrites += uint32_t{rows} * count;
        return;
      }
    }
  }
  for (uint32_t r = 0; r < rows; ++r) {
    CopyRun(static_cast<uint16_t>(from + r * fromStep), static_cast<uint16_t>(to + r * toStep),
            count);
  }
}

void Adapter::LatchedBitRowsRun(uint16_t offset, uint16_t rows, uint16_t rowStep,
                                const uint8_t* bits, uint8_t shift) {
  shift &= 7;
  // The rows' starts run from offset to the last row's, rowStep taken as signed: when both ends
  // (and the spill byte) lie in offset's half, so does every access, through one bank base. A
  // glyph's cell under OR or XOR, its rows' marks a fixed number of blocks apart, is done here;
  // everything else in pieces.
  const int32_t d = static_cast<int16_t>(rowStep);
  const bool orPath = writePath_ == WritePath::kOr;
  if (rows == 0 || (!orPath && writePath_ != WritePath::kXor) || Wraps() ||
      d % (1 << kWrittenBlockShift) != 0) {
    return LatchedBitRowsPieces(offset, rows, rowStep, bits, shift);
  }
  const int32_t lastStart = int32_t{offset} + static_cast<int32_t>(rows - 1u) * d;
  const int32_t half = offset & 0x8000;
  const int32_t lo = std::min<int32_t>(offset, lastStart);
  const int32_t hi = std::max<int32_t>(offset, lastStart) + (shift != 0 ? 1 : 0);
  const uint32_t top = WindowToDisplay(offset);
  if (lo < half || hi >= half + static_cast<int32_t>(kHalfWindow) ||
      top + static_cast<uint32_t>(hi - offset) >= planeBytes_) {
    return LatchedBitRowsPieces(offset, rows, rowStep, bits, shift);
  }
  uint32_t* const p = mem_.data() + top;
  uint8_t* const mark = written_.data() + (top >> kWrittenBlockShift);
  const uint32_t spillMark = ((top & ((1u << kWrittenBlockShift) - 1)) + 1) >> kWrittenBlockShift;
  const uint32_t mm = Bits(mapMask32_);
  const uint32_t latch =
      orPath
          ? BitRowsAt<PairPath::kOr>(p, mark, spillMark, d, rows, bits, shift, mm,
                                     [mm](uint32_t c, uint8_t m) { return c | (Spread(m) & mm); })
          : BitRowsAt<PairPath::kXor>(p, mark, spillMark, d, rows, bits, shift, mm,
                                      [mm](uint32_t c, uint8_t m) { return c ^ (Spread(m) & mm); });
  latch_ = AsWord(latch);
  const uint32_t accesses = shift == 0 ? rows : 2u * rows;
  counters_.windowReads += accesses;
  counters_.windowWrites += accesses;
}

void Adapter::LatchedBitRowsPieces(uint16_t offset, uint16_t rows, uint16_t rowStep,
                                   const uint8_t* bits, uint8_t shift) {
  if (rows == 0) return;
  if (writePath_ == WritePath::kGeneral || Wraps()) {
    for (uint32_t r = 0; r < rows; ++r, offset = static_cast<uint16_t>(offset + rowStep)) {
      (void)WindowRead(offset);
      WindowWrite(offset, static_cast<uint8_t>(bits[r] >> shift));
      if (shift == 0) continue;
      const uint16_t next = static_cast<uint16_t>(offset + 1);
      (void)WindowRead(next);
      WindowWrite(next, static_cast<uint8_t>(bits[r] << (8 - shift)));
    }
    return;
  }
  const Cells cells{
      mem_.data(), planeBytes_, {Bits(bankBase_[0]), Bits(bankBase_[1])}, written_.data()};
  const uint32_t mm = Bits(mapMask32_);
  const auto run = [&](auto op) {
    return cells.InMemory() ? BitRowsOn<false>(cells, offset, rows, rowStep, bits, shift, op)
                            : BitRowsOn<true>(cells, offset, rows, rowStep, bits, shift, op);
  };
  uint32_t latch;
  switch (writePath_) {
    case WritePath::kOr:
      latch = run([mm](uint32_t c, uint8_t m) { return c | (Spread(m) & mm); });
      break;
    case WritePath::kXor:
      latch = run([mm](uint32_t c, uint8_t m) { return c ^ (Spread(m) & mm); });
      break;
    default:
      latch = run([mm, path = writePath_](uint32_t c, uint8_t m) { return OpOf(path, mm, m)(c); });
      break;
  }
  latch_ = AsWord(latch);
  const uint32_t accesses = shift == 0 ? rows : 2u * rows;
  counters_.windowReads += accesses;
  counters_.windowWrites += accesses;
}

void Adapter::LatchedWriteList(const uint32_t* pixels, uint16_t count) {
  if (count == 0) return;
  if (writePath_ == WritePath::kGeneral || Wraps()) {
    for (uint32_t k = 0; k < count; ++k) {
      (void)WindowRead(static_cast<uint16_t>(pixels[k]));
      WindowWrite(static_cast<uint16_t>(pixels[k]), static_cast<uint8_t>(pixels[k] >> 16));
    }
    return;
  }
  // The write path and the bank bases once for the list, a loop of its own for each path; the
  // counters once; the latches from the last read. A byte named twice is read the second time as
  // the first write left it.
  const Cells cells{
      mem_.data(), planeBytes_, {Bits(bankBase_[0]), Bits(bankBase_[1])}, written_.data()};
  const uint32_t mm = Bits(mapMask32_);
  uint32_t latch;
  switch (writePath_) {
    case WritePath::kOr:
      latch =
          cells.Each(pixels, count, [mm](uint32_t c, uint8_t m) { return c | (Spread(m) & mm); });
      break;
    case WritePath::kXor:
      latch =
          cells.Each(pixels, count, [mm](uint32_t c, uint8_t m) { return c ^ (Spread(m) & mm); });
      break;
    default:
      latch = cells.Each(pixels, count, [mm, path = writePath_](uint32_t c, uint8_t m) {
        return OpOf(path, mm, m)(c);
      });
      break;
  }
  latch_ = AsWord(latch);
  counters_.windowReads += count;
  counters_.windowWrites += count;
}

}  // namespace wd::machine
