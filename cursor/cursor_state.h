// Private variables of the cursor subsystem that persist between entries: what EraseArrow needs
// to put the screen back under the arrow, and the descriptor of the saved screen region.
#pragma once

#include <cstdint>

namespace wd {

// Off-screen display memory, reached through the window's upper 32 KB while PR0A holds 10h
// (display byte = 10h granules + window offset).
inline constexpr uint8_t kOffscreenGranule = 0x10;
inline constexpr uint16_t kArrowSaveOffset = 0x80C8;    // plane byte 180C8h
inline constexpr uint16_t kRegionStoreOffset = 0x80E8;  // plane byte 180E8h
inline constexpr uint16_t kRegionStoreBytes = 32536;    // up to plane byte 1FFFFh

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
