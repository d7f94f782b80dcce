// Runs that walk: a line's latched writes along its Bresenham walk, and a circle outline's eight
// octants along the midpoint walk, in one half of the window or across both. Where the walk lies
// in display memory it is done on the cells, with the write path chosen once for the run.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>

#include "driver/circle_step.h"
#include "driver/line_step.h"
#include "machine/adapter.h"
#include "machine/adapter_runs.h"

namespace wd::machine {
namespace {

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

// The walk's step after a write: the major step, then the minor step or none, by the driver's
// line rule.
template <bool kAlongX, bool kBack>
[[gnu::always_inline]] inline void StepLine(LineWalk& w, int16_t straight, int16_t diagonal) {
  if constexpr (kAlongX) {
    StepAcross<false>(w);
  } else {
    w.offset += Adapter::kRowBytes;
  }
  if (wd::LineRule::Step(w.error, straight, diagonal)) {
    if constexpr (kAlongX) {
      w.offset += kBack ? -static_cast<int32_t>(Adapter::kRowBytes) : Adapter::kRowBytes;
    } else {
      StepAcross<kBack>(w);
    }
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

// An outline point's eight writes, in the order of the driver's circle rule, from the rows and
// places across of its reflections.
template <class Write, size_t... kI>
[[gnu::always_inline]] inline void EightWrites(const uint32_t (&rows)[4], const Across (&across)[4],
                                               Write& write, std::index_sequence<kI...>) {
  (write(rows[wd::kReflectionOrder[kI] >> 2] + across[wd::kReflectionOrder[kI] & 3].byte,
         across[wd::kReflectionOrder[kI] & 3].spread, rows[wd::kReflectionOrder[kI] >> 2]),
   ...);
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
  // The reflections' places across and rows, indexed by wd::Reflected.
  Across across[4] = {AcrossAt(x + sx), AcrossAt(x - sx), AcrossAt(x + r + sx),
                      AcrossAt(x - r - sx)};
  const uint32_t toA = kRow * static_cast<uint32_t>(int32_t{sy});
  const uint32_t toB = kRow * static_cast<uint32_t>(int32_t{r} + sy);
  // The rows above the centre's mirror those below: each is twice the centre's offset less its
  // mirror, which saves the walk two registers.
  const uint32_t twice = 2u * row;
  uint32_t belowA = row + toA, belowB = row + toB;
  // The walk and the reflections' order are the driver's circle rule.
  uint32_t points = 0;
  for (wd::CircleRule::Walker w(r);;) {
    const uint32_t rows[4] = {belowA, twice - belowA, belowB, twice - belowB};
    EightWrites(rows, across, write, std::make_index_sequence<8>{});
    ++points;
    if (w.EndsHere()) break;
    if (w.Step()) {
      belowB -= kRow;
      StepLeft(across[wd::kPlusB]);
      StepRight(across[wd::kMinusB]);
    }
    belowA += kRow;
    StepRight(across[wd::kPlusA]);
    StepLeft(across[wd::kMinusA]);
    if (w.Past()) break;
  }
  return 8 * points;
}

// walk(op) with the op of the write path (any but the general combine) on a cell and a spread
// mask (a byte in every plane byte), as Apply gives it, each path a loop of its own; with every
// plane enabled, as the driver draws, the operation goes without the map mask. Returns what walk
// returns.
template <class Walk>
[[gnu::always_inline]] inline uint32_t WithPathOp(WritePath path, uint32_t mm, Walk walk) {
  return WithDrawingPath(path, [&](auto p) {
    if constexpr (decltype(p)::value == WritePath::kOr || decltype(p)::value == WritePath::kXor) {
      if (mm == ~0u)
        return walk([](uint32_t c, uint32_t m) { return Apply<decltype(p)::value>(c, m, ~0u); });
    }
    return walk([mm](uint32_t c, uint32_t m) { return Apply<decltype(p)::value>(c, m, mm); });
  });
}

}  // namespace

void Adapter::LatchedLineRun(uint16_t offset, uint8_t mask, uint16_t count, bool alongX,
                             bool minorBack, int16_t error, int16_t straight, int16_t diagonal) {
  LineWalk w{offset, Spread(mask), error, count};
  const uint32_t mm = Bits(mapMask32_);
  CellBooks books(*this);
  while (w.left != 0) {
    // The walk on the cells while it stays in the half of the window it has reached, where that
    // lies in display memory: the write path and the bank base once a half, the counters once,
    // the latches from the last read.
    w.offset = static_cast<uint16_t>(w.offset);
    const uint32_t h = static_cast<uint32_t>(w.offset) >> 15;
    const uint32_t first = (h << 15) + Bits(bankBase_[h]);
    if (writePath_ != WritePath::kGeneral && !Wraps() && first < planeBytes_) {
      const HalfCells half{mem_.data() + first, books.Marks(), first, static_cast<int32_t>(h << 15),
                           std::min(kHalfWindow, planeBytes_ - first)};
      const uint32_t before = w.left;
      const uint32_t latch = WithPathOp(writePath_, mm, [&](auto op) {
        return half.Walk(w, alongX, minorBack, straight, diagonal, op);
      });
      if (w.left != before) {
        books.Latch(latch);
        books.Count(before - w.left);
        continue;
      }
    }
    // A pixel past the end of memory, or under the general combine: one access pair.
    const uint16_t at = static_cast<uint16_t>(w.offset);
    (void)WindowRead(at);
    WindowWrite(at, static_cast<uint8_t>(w.spread));
    if (--w.left != 0) StepLine(w, alongX, minorBack, straight, diagonal);
  }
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
      CellBooks books(*this);
      uint32_t* const cells = mem_.data() + base;
      uint8_t* const marks = books.Marks() + (base >> kWrittenBlockShift);
      const uint32_t mm = Bits(mapMask32_);
      uint32_t latch = 0;
      const auto walk = [&](auto op) {
        return OctantsWalk(row, x, r, sx, sy, [&](uint32_t off, uint32_t spread, uint32_t) {
          latch = cells[off];
          cells[off] = op(latch, spread);
          marks[off >> kWrittenBlockShift] = 1;
        });
      };
      books.Count(WithPathOp(writePath_, mm, walk));
      books.Latch(latch);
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
  constexpr auto kFirstDown = static_cast<wd::Reflected>(wd::kReflectionOrder[0] >> 2);
  bool upper = wd::ReflectedOffset<kFirstDown>(0, r, sy) >= upperFrom;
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
  CellBooks books(*this);
  const uint32_t mm = Bits(mapMask32_);
  uint32_t* const mem = mem_.data();
  uint8_t* const marks = books.Marks();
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
  books.Count(WithPathOp(writePath_, mm, walk));
  books.Latch(latch);
}

}  // namespace wd::machine
