// The adapter's write paths and the one table from a drawing path to what its latched write does.
//
// A register write chooses the path every window write takes until the next (SelectWritePath):
// the common cases the driver uses get a path of their own, everything else takes the general
// VGA combine. For a drawing path, a write of byte d (spread to every plane byte) is a function
// of one value v, bit by bit (Apply): with every plane enabled, v is the latches and the result
// is the data the planes get; with the map mask mm, v is the cell itself, read into the latches
// just before, and the result is the cell the write leaves. Apply is that table, and every window
// write, piece and run takes its operation from it.
#pragma once

#include <cstdint>
#include <type_traits>

namespace wd::machine {

enum class WritePath : uint8_t {
  kLatches,  // write mode 1: the latches
  kReplace,  // write mode 0, function 0, no rotation, no set/reset, bit mask FFh: the byte
  kAnd,      // ... function AND: the byte ANDed with the latches
  kOr,       // ... function OR
  kXor,      // ... function XOR
  kGeneral,  // any other register setting
};

// The table: what a latched write of drawing path P does to a value v, for the spread byte d
// under the map mask mm (all ones for the data a write combines from the latches).
template <WritePath P>
[[gnu::always_inline]] constexpr uint32_t Apply(uint32_t v, uint32_t d, uint32_t mm) {
  static_assert(P != WritePath::kGeneral, "the general combine is no drawing path");
  if constexpr (P == WritePath::kReplace) {
    return (v & ~mm) | (d & mm);
  } else if constexpr (P == WritePath::kAnd) {
    return v & (d | ~mm);
  } else if constexpr (P == WritePath::kOr) {
    return v | (d & mm);
  } else if constexpr (P == WritePath::kXor) {
    return v ^ (d & mm);
  } else {
    return v;  // the latches
  }
}

// The same operation as ((v AND keep) OR set) XOR flip, for a piece of cells: what Apply does
// to a 0 bit and to a 1 bit says, bit by bit, whether it keeps the value's bit (keep), sets it
// (set) or flips it (keep and flip). Replace, AND and OR leave flip 0; XOR keeps every bit and
// flips; the latch copy gives each value back as it was.
struct CellOp {
  uint32_t keep, set, flip;
  constexpr uint32_t operator()(uint32_t v) const { return ((v & keep) | set) ^ flip; }
};

template <WritePath P>
[[gnu::always_inline]] constexpr CellOp OpOf(uint32_t d, uint32_t mm) {
  const uint32_t zero = Apply<P>(0u, d, mm), one = Apply<P>(~0u, d, mm);
  return {zero ^ one, zero & one, zero & ~one};
}

// f(std::integral_constant<WritePath, P>{}) for the drawing path `path` (any but kGeneral): one
// instance of f for each path, so that a loop over cells has the path's operation built in.
template <class F>
[[gnu::always_inline]] inline auto WithDrawingPath(WritePath path, F f) {
  switch (path) {
    case WritePath::kReplace:
      return f(std::integral_constant<WritePath, WritePath::kReplace>{});
    case WritePath::kAnd:
      return f(std::integral_constant<WritePath, WritePath::kAnd>{});
    case WritePath::kOr:
      return f(std::integral_constant<WritePath, WritePath::kOr>{});
    case WritePath::kXor:
      return f(std::integral_constant<WritePath, WritePath::kXor>{});
    default:
      return f(std::integral_constant<WritePath, WritePath::kLatches>{});
  }
}

// The operation of a drawing path chosen at run time, for a piece of cells.
inline CellOp OpOf(WritePath path, uint32_t mapMask, uint8_t value) {
  const uint32_t d = value * 0x01010101u;
  return WithDrawingPath(path, [&](auto p) { return OpOf<decltype(p)::value>(d, mapMask); });
}

}  // namespace wd::machine
