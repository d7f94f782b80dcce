// Runs of window accesses along the window: a span's latched writes, a column's, a box's rows,
// and the copies through the latches. Each run is cut into pieces that stay inside one 32 KB half
// of the window, so that one bank base serves the whole piece; a piece wholly inside display
// memory is done on the cells directly, with the write path chosen once for the piece and, for
// spans, four or eight cells at a time (SSE2, or AVX2 where the processor has it), or as plain
// stores where the result does not depend on the old cells.
#include "machine/adapter_runs.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "machine/adapter.h"

namespace wd::machine {
namespace {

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

// Steps of `step` from `offset` that stay in its 32 KB half, at most `count`. Offsets wrap at
// 64 KB, and the halves end at 7FFFh and FFFFh, so a piece never wraps.
// Spans (step 1) and columns (step 128) need no division.
inline uint32_t PieceLength(uint16_t offset, uint32_t count, uint32_t step) {
  const uint32_t room = kHalfWindow - 1 - (offset & (kHalfWindow - 1));
  const uint32_t steps = step == 1 ? room : step == 128 ? room >> 7 : room / step;
  return std::min(count, steps + 1);
}

}  // namespace

void Adapter::LatchedPiece(uint32_t addr, uint32_t n, uint32_t step, uint8_t value) {
  CellBooks books(*this, n);
  uint32_t* p = mem_.data() + addr;
  // Every byte is read before it is written, and no byte is written twice, so the latches end
  // holding the last byte as it was.
  books.Latch(p[(n - 1) * step]);
  const CellOp op = OpOf(writePath_, Bits(mapMask32_), value);
  if (step != 0 && step % (1u << kWrittenBlockShift) == 0 && writePath_ != WritePath::kGeneral) {
    // A column: each cell in a block of its own, marked in the loop that writes it.
    uint8_t* m = books.Marks() + (addr >> kWrittenBlockShift);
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
    books.Mark(addr, addr + n - 1u);
    for (uint32_t i = 0; i < n; ++i) p[i] = op(p[i]);
    return;
  }
  books.Mark(addr, n, step);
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

uint32_t Adapter::LatchCopyPiece(const uint32_t* from, uint32_t* to, uint32_t n) {
  const uint32_t mm = Bits(mapMask32_);
  if (to > from && to < from + n) {
    // The copy runs forward into bytes it has yet to read: byte by byte, as the loop does.
    uint32_t l = 0;
    for (uint32_t i = 0; i < n; ++i) {
      l = from[i];
      to[i] ^= (l ^ to[i]) & mm;
    }
    return l;
  }
  // Every byte is read before anything overwrites it.
  const uint32_t last = from[n - 1];
  if (mm == 0xFFFFFFFFu) {
    std::memmove(to, from, n * sizeof(uint32_t));
  } else {
    for (uint32_t i = 0; i < n; ++i) to[i] ^= (from[i] ^ to[i]) & mm;
  }
  return last;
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
      CellBooks books(*this, n);
      books.Mark(dst, dst + n - 1);
      books.Latch(LatchCopyPiece(mem_.data() + src, mem_.data() + dst, n));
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
    CellBooks books(*this, uint64_t{rows} * bytes);
    uint32_t* p = mem_.data() + top;
    uint32_t latch = 0;
    for (uint32_t r = 0, addr = top; r < rows; ++r, addr += rowStep, p += rowStep) {
      books.Mark(addr, addr + bytes - 1u);
      latch = p[bytes - 1];
      p[0] = firstOp(p[0]);
      ApplyRun(p + 1, bytes - 2u, middleOp);
      p[bytes - 1] = lastOp(p[bytes - 1]);
    }
    books.Latch(latch);
    return;
  }
  // The rows done on the cells, counted once at the end.
  CellBooks books(*this);
  for (uint32_t r = 0; r < rows; ++r) {
    const uint16_t o = static_cast<uint16_t>(offset + r * rowStep);
    const uint32_t addr = WindowToDisplay(o);
    if (drawing && (o & (kHalfWindow - 1)) + bytes <= kHalfWindow && addr + bytes <= planeBytes_) {
      // The row in one half and in display memory: on the cells, left to right.
      uint32_t* p = mem_.data() + addr;
      books.Mark(addr, addr + bytes - 1u);
      books.Latch(p[bytes - 1]);
      p[0] = firstOp(p[0]);
      ApplyRun(p + 1, bytes - 2u, middleOp);
      p[bytes - 1] = lastOp(p[bytes - 1]);
      books.Count(bytes);
      continue;
    }
    for (uint32_t i = 0; i < bytes; ++i) {
      const uint16_t at = static_cast<uint16_t>(o + i);
      (void)WindowRead(at);
      WindowWrite(at, i == 0 ? first : i + 1 == bytes ? last : middle);
    }
  }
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
        CellBooks books(*this, uint32_t{rows} * count);
        const uint32_t mm = Bits(mapMask32_);
        if (mm == 0xFFFFFFFFu) {
          // All planes: each cell becomes the one read, and the latches end holding the last
          // cell read, which is the last one written.
          // Rows of n cells, n a constant for the arrow's one and two; at most four cells reach
          // at most two blocks.
          const auto copyRows = [&](auto n) {
            const uint32_t* f = mem_.data() + src;
            uint32_t* t = mem_.data() + dst;
            uint8_t* const marks = books.Marks();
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
          books.Latch(mem_[dst + toSpan]);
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
          books.Mark(d, d + count - 1u);
        }
        books.Latch(latch);
        return;
      }
    }
  }
  for (uint32_t r = 0; r < rows; ++r) {
    CopyRun(static_cast<uint16_t>(from + r * fromStep), static_cast<uint16_t>(to + r * toStep),
            count);
  }
}

}  // namespace wd::machine
