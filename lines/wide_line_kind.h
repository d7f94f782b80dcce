// How WideLine fills a line: the rule the driver applies, for the driver and for whoever must
// tell why a filled line came out as its outline.
#pragma once

#include <cstdint>

#include "driver/word_math.h"

namespace wd {

// The low byte of WideLine's mode: the outline alone, filled, or filled with round ends.
inline constexpr uint8_t kWideLineOutline = 0;
inline constexpr uint8_t kWideLineRoundEnds = 2;

enum class WideLineKind : uint8_t {
  kAxisParallel,  // filled as a box
  kDiagonal,      // at exactly 45 degrees: filled as parallel diagonals
  kSlanted,       // every other: filled through the span table in the capture buffer
};

constexpr WideLineKind WideLineKindOf(int16_t dx, int16_t dy) {
  if (dx == 0 || dy == 0) return WideLineKind::kAxisParallel;
  return Magnitude16(dx) == Magnitude16(dy) ? WideLineKind::kDiagonal : WideLineKind::kSlanted;
}

}  // namespace wd
