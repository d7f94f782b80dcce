// Runs of latched writes at offsets of their own: a list of a line's or a curve's pixels, and a
// glyph's rows at any bit position. Each access goes through the bank base of its half of the
// window, with the write path chosen once for the run.
#include <algorithm>
#include <cstring>

#include "machine/adapter.h"
#include "machine/adapter_runs.h"

namespace wd::machine {
namespace {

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

}  // namespace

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
  CellBooks books(*this, shift == 0 ? rows : 2u * rows);
  uint32_t* const p = mem_.data() + top;
  uint8_t* const mark = books.Marks() + (top >> kWrittenBlockShift);
  const uint32_t spillMark = ((top & ((1u << kWrittenBlockShift) - 1)) + 1) >> kWrittenBlockShift;
  const uint32_t mm = Bits(mapMask32_);
  const uint32_t latch =
      orPath ? BitRowsAt<PairPath::kOr>(
                   p, mark, spillMark, d, rows, bits, shift, mm,
                   [mm](uint32_t c, uint8_t m) { return Apply<WritePath::kOr>(c, Spread(m), mm); })
             : BitRowsAt<PairPath::kXor>(p, mark, spillMark, d, rows, bits, shift, mm,
                                         [mm](uint32_t c, uint8_t m) {
                                           return Apply<WritePath::kXor>(c, Spread(m), mm);
                                         });
  books.Latch(latch);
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
  CellBooks books(*this, shift == 0 ? rows : 2u * rows);
  const Cells cells{
      mem_.data(), planeBytes_, {Bits(bankBase_[0]), Bits(bankBase_[1])}, books.Marks()};
  const uint32_t mm = Bits(mapMask32_);
  const auto run = [&](auto op) {
    return cells.InMemory() ? BitRowsOn<false>(cells, offset, rows, rowStep, bits, shift, op)
                            : BitRowsOn<true>(cells, offset, rows, rowStep, bits, shift, op);
  };
  const uint32_t latch = WithDrawingPath(writePath_, [&](auto path) {
    return run(
        [mm](uint32_t c, uint8_t m) { return Apply<decltype(path)::value>(c, Spread(m), mm); });
  });
  books.Latch(latch);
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
  CellBooks books(*this, count);
  const Cells cells{
      mem_.data(), planeBytes_, {Bits(bankBase_[0]), Bits(bankBase_[1])}, books.Marks()};
  const uint32_t mm = Bits(mapMask32_);
  const uint32_t latch = WithDrawingPath(writePath_, [&](auto path) {
    return cells.Each(pixels, count, [mm](uint32_t c, uint8_t m) {
      return Apply<decltype(path)::value>(c, Spread(m), mm);
    });
  });
  books.Latch(latch);
}

}  // namespace wd::machine
