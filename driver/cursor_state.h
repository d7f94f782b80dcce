// Private variables of the cursor subsystem that persist between entries: what EraseArrow needs
// to put the screen back under the arrow, and the descriptor of the saved screen region.
#pragma once

#include <cstdint>

namespace wd {

// Set by each DrawArrow; valid while the arrow is shown.
struct ArrowSaveRecord {
  uint16_t granule = 0;  // PR0B value for the arrow's top-left byte
  uint16_t offset = 0;   // that byte's offset within the granule, 0..FFFh
  uint8_t rows = 0;      // 1..15
  uint8_t width = 0;     // bytes per row: 1 when the arrow's x is a multiple of 8, else 2
};

// Set by SaveRegion, read by RestoreRegion while RegionSaved is set.
struct RegionSaveRecord {
  uint16_t rows = 0;
  uint16_t granule = 0;
  uint16_t offset = 0;
  uint16_t width = 0;
};

struct CursorState {
  ArrowSaveRecord Arrow;
  RegionSaveRecord Region;
};

}  // namespace wd
