// Whether SaveRegion can keep a screen rectangle in the region store: the rule SaveRegion
// applies, for the driver and for whoever must tell why a save kept nothing.
#pragma once

#include <cstdint>

#include "display/screen.h"

namespace wd {

enum class RegionFit : uint8_t {
  kFits,
  kOffScreen,  // a corner lies off the screen, 0 0 to 1023 767
  kReversed,   // the second corner lies left of or above the first
  kTooLarge,   // width times rows is more than the store holds
};

// The rectangle as the store keeps it: whole bytes from the byte of x1, and its rows.
struct RegionExtent {
  uint16_t width = 0;  // bytes a row
  uint16_t rows = 0;
};

// Whether (x1, y1)-(x2, y2), corners included, fits the store; `extent` is set when the corners
// lie on the screen in order.
constexpr RegionFit FitRegion(int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                              RegionExtent& extent) {
  if (x1 < 0 || y1 < 0 || x2 > kMaxX || y2 > kMaxY) return RegionFit::kOffScreen;
  if (x2 < x1 || y2 < y1) return RegionFit::kReversed;
  const int16_t left = static_cast<int16_t>(x1 & ~7);
  extent.width = static_cast<uint16_t>(((x2 - left) >> 3) + 1);
  extent.rows = static_cast<uint16_t>(y2 - y1 + 1);
  if (uint32_t{extent.width} * extent.rows > kRegionStoreBytes) return RegionFit::kTooLarge;
  return RegionFit::kFits;
}

}  // namespace wd
