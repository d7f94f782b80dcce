// The box cores: an axis-parallel screen rectangle X0..X1 by Y0..Y1, both ends included,
// written a byte (eight pixels) at a time. Callers must clip: X0 <= X1 and Y0 <= Y1, all four
// on the screen.
#pragma once

#include <cstdint>

namespace wd {

// Every pixel becomes colour 0 (function AND, all planes). Ends with PresetDefault.
void EraseBoxCore(int16_t x0, int16_t y0, int16_t x1, int16_t y1);

// Every pixel takes the current colour through RasterOp in the planes of PlaneMask, as a line
// pixel does. Leaves the PresetDraw state in force.
void FillBoxCore(int16_t x0, int16_t y0, int16_t x1, int16_t y1);

// Every pixel's colour c becomes c XOR 15 (function XOR, all planes). Ends with PresetDefault.
void InvertBoxCore(int16_t x0, int16_t y0, int16_t x1, int16_t y1);

}  // namespace wd
