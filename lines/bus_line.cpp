// BusLine and BusLineRel: a line drawn three strokes thick at Scale 1 and 2, the line itself
// with one side stroke on each side, every stroke an ordinary Line or LineRel.
#include "lines/bus_line.h"

#include "driver/entries.h"
#include "driver/far_call.h"
#include "driver/variables.h"
#include "driver/word_math.h"

namespace wd {
namespace {

BusClass ClassOf(int16_t dx, int16_t dy) {
  // Compared as unsigned magnitudes, so that -32768 counts as the longest extent.
  const uint16_t adx = Magnitude16(dx);
  const uint16_t ady = Magnitude16(dy);
  if (adx < ady) return BusClass::kSteep;
  if (adx > ady) return BusClass::kFlat;
  return (dx < 0) != (dy < 0) ? BusClass::kOppositeDiagonal : BusClass::kSameDiagonal;
}

}  // namespace

void BusLineRel(int16_t dx, int16_t dy) {
  const uint16_t scale = DrawVars().Scale;
  if (scale > 2) {
    FarCall<LineRel>(dx, dy);
    return;
  }
  const int16_t x = DrawVars().CurX;
  const int16_t y = DrawVars().CurY;
  const int16_t s = static_cast<int16_t>(scale);
  if (dx == 0) {
    DrawVars().CurX = Add16(x, -s);
    FarCall<LineRel>(int16_t{0}, dy);
    DrawVars().CurX = Add16(x, s);
    FarCall<LineRel>(int16_t{0}, static_cast<int16_t>(-dy));
    DrawVars().CurX = x;
    FarCall<LineRel>(int16_t{0}, dy);
    return;
  }
  if (dy == 0) {
    DrawVars().CurY = Add16(y, -s);
    FarCall<LineRel>(dx, int16_t{0});
    DrawVars().CurY = Add16(y, s);
    FarCall<LineRel>(static_cast<int16_t>(-dx), int16_t{0});
    DrawVars().CurY = y;
    FarCall<LineRel>(dx, int16_t{0});
    return;
  }
  const BusOffsets& row = kBusOffsetTable[scale == 1 ? 0 : 1][static_cast<int>(ClassOf(dx, dy))];
  const int16_t ex = Add16(x, dx);
  const int16_t ey = Add16(y, dy);
  for (int stroke = 0; stroke < 2; ++stroke) {
    const BusOffset& a = row[2 * stroke];
    const BusOffset& b = row[2 * stroke + 1];
    FarCall<Line>(Add16(x, a.x), Add16(y, a.y), Add16(ex, b.x), Add16(ey, b.y));
  }
  // The centre stroke comes last and leaves the position at the line's end.
  FarCall<Line>(x, y, ex, ey);
}

void BusLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  DrawVars().CurX = x0;
  DrawVars().CurY = y0;
  BusLineRel(static_cast<int16_t>(x1 - x0), static_cast<int16_t>(y1 - y0));
}

}  // namespace wd
