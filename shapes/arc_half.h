// Which half of its ring an arc keeps, and the ring's outer radius: the rules DrawArc applies,
// for the driver and for whoever must tell why an arc drew nothing.
#pragma once

#include <cstdint>

#include "driver/variables.h"

namespace wd {

enum class ArcHalf : uint8_t { kNone, kRight, kLeft };

// Which half of the ring the two direction vectors (from the centre to each ray's point)
// select; only the x components count, except when both lie on the vertical line, where the
// first point being lower selects the left half. Rays on both sides of the vertical select none.
constexpr ArcHalf ChooseArcHalf(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (x1 > 0) return x2 >= 0 ? ArcHalf::kRight : ArcHalf::kNone;
  if (x1 < 0) return x2 <= 0 ? ArcHalf::kLeft : ArcHalf::kNone;
  if (x2 < 0) return ArcHalf::kLeft;
  if (x2 > 0) return ArcHalf::kRight;
  return y1 > y2 ? ArcHalf::kLeft : ArcHalf::kRight;
}

// The outer radius of a ring of inner radius r and width w (made odd), in 16 bits.
constexpr int16_t ArcOuterRadius(int16_t r, int16_t w) {
  return static_cast<int16_t>(r + static_cast<int16_t>(w | 1) - 1);
}

// Whether the ring of centre (cx, cy) and outer radius ro lies wholly outside the clip window,
// so that the arc is merely clipped away.
inline bool ArcMissesWindow(int16_t cx, int16_t cy, int16_t ro) {
  return static_cast<int16_t>(cx - ro) > DrawVars().ClipRight ||
         static_cast<int16_t>(cx + ro) < DrawVars().ClipLeft ||
         static_cast<int16_t>(cy - ro) > DrawVars().ClipBottom ||
         static_cast<int16_t>(cy + ro) < DrawVars().ClipTop;
}

}  // namespace wd
