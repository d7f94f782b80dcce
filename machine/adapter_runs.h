// What the runs of window accesses share: the halves of the window, and a drawing write path as
// one operation on a cell. Private to the adapter's run files.
#pragma once

#include <cstdint>

#include "machine/adapter.h"

namespace wd::machine {

inline constexpr uint32_t kHalfWindow = 0x8000;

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

}  // namespace wd::machine
