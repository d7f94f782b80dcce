// The BusOffsetTable: where the two side strokes of a slanted bus line begin and end.
#pragma once

#include <cstdint>

namespace wd {

// Direction classes of a bus line with extent (dx, dy), neither 0.
enum class BusClass : uint8_t {
  kSteep = 0,             // |dx| < |dy|
  kFlat = 1,              // |dx| > |dy|
  kOppositeDiagonal = 2,  // |dx| = |dy|, dx and dy of opposite sign
  kSameDiagonal = 3,      // |dx| = |dy|, dx and dy of the same sign
};

struct BusOffset {
  int16_t x;
  int16_t y;
};

// Offsets added to the start and to the end of side stroke 1, then to the start and to the end
// of side stroke 2.
using BusOffsets = BusOffset[4];

// Rows for Scale 1, then for Scale 2 (each offset doubled), by direction class. The diagonal side
// strokes lie on the two diagonals next to the line's own.
inline constexpr BusOffsets kBusOffsetTable[2][4] = {
    {
        {{-1, 0}, {-1, 0}, {1, 0}, {1, 0}},
        {{0, -1}, {0, -1}, {0, 1}, {0, 1}},
        {{-1, 0}, {0, -1}, {0, 1}, {1, 0}},
        {{0, -1}, {1, 0}, {-1, 0}, {0, 1}},
    },
    {
        {{-2, 0}, {-2, 0}, {2, 0}, {2, 0}},
        {{0, -2}, {0, -2}, {0, 2}, {0, 2}},
        {{-2, 0}, {0, -2}, {0, 2}, {2, 0}},
        {{0, -2}, {2, 0}, {-2, 0}, {0, 2}},
    },
};

}  // namespace wd
