// DrawArc: a thick arc of a ring, in the right or the left half of the ring, scan-converted
// through the span table. The outline (two radial edges, the inner and the outer arc) is found in
// host units with integer arithmetic, and each row it reaches is drawn as one Line span.
#include <cstdint>
#include <utility>

#include "driver/entries.h"
#include "driver/variables.h"
#include "driver/word_math.h"
#include "raster/span_table.h"
#include "shapes/arc_half.h"
#include "shapes/rounded_root.h"

namespace wd {
namespace {

// An offset from the arc's centre.
struct ArcPoint {
  int16_t x;
  int16_t y;
};

// The quotient truncated toward zero, as a signed division leaves it.
int32_t Quotient(int64_t n, int32_t d) { return static_cast<int32_t>(n / d); }

uint32_t Square(int32_t v) { return static_cast<uint32_t>(v) * static_cast<uint32_t>(v); }

// x offset of the circle of radius rho in row offset y, on the half's side. |y| <= rho in every
// use; a larger |y| is taken as the circle's top or bottom.
int16_t CircleX(int32_t sigma, int32_t rho, int32_t y) {
  const int32_t n = rho * rho - y * y;
  return static_cast<int16_t>(
      sigma * static_cast<int32_t>(RoundedRoot(n > 0 ? static_cast<uint32_t>(n) : 0)));
}

class ArcOutline {
 public:
  ArcOutline(SpanTable& table, int16_t cx, int16_t cy) : table_(table), cx_(cx), cy_(cy) {}

  void Record(int32_t dx, int32_t dy) const {
    RecordSpanPoint(table_, static_cast<int16_t>(cx_ + dx), static_cast<int16_t>(cy_ + dy));
  }

  // The straight edge between an inner and an outer end point, one point per step of its major
  // axis (y on ties), each q rounded by adding half the divisor and truncating toward zero.
  void RadialEdge(ArcPoint a, ArcPoint c) const {
    if (Abs32(c.x - a.x) <= Abs32(c.y - a.y)) {
      if (c.y < a.y) std::swap(a, c);
      const int32_t dx = c.x - a.x;
      int32_t dy = c.y - a.y;
      if (dy == 0) dy = 1;
      const int32_t h = dy / 2;
      for (int32_t y = a.y; y <= c.y; ++y)
        Record(a.x + Quotient((y - a.y) * int64_t{dx} + h, dy), y);
    } else {
      if (c.x < a.x) std::swap(a, c);
      const int32_t dy = c.y - a.y;
      const int32_t dx = c.x - a.x;
      const int32_t h = dx / 2;
      for (int32_t x = a.x; x <= c.x; ++x)
        Record(x, a.y + Quotient((x - a.x) * int64_t{dy} + h, dx));
    }
  }

  // One point of the circle of radius rho in every row offset from y0 to y1, in either order.
  void CircleRows(int32_t sigma, int32_t rho, int32_t y0, int32_t y1) const {
    if (y1 < y0) std::swap(y0, y1);
    for (int32_t y = y0; y <= y1; ++y) Record(CircleX(sigma, rho, y), y);
  }

 private:
  SpanTable& table_;
  int16_t cx_;
  int16_t cy_;
};

}  // namespace

void DrawArc(int16_t cx, int16_t cy, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t r,
             int16_t w) {
  if (r <= 0) return;
  const int16_t ro = ArcOuterRadius(r, w);
  if (ro <= 0) return;
  if (ArcMissesWindow(cx, cy, ro)) return;
  const int16_t d1x = static_cast<int16_t>(x1 - cx), d1y = static_cast<int16_t>(y1 - cy);
  const int16_t d2x = static_cast<int16_t>(x2 - cx), d2y = static_cast<int16_t>(y2 - cy);
  const ArcHalf half = ChooseArcHalf(d1x, d1y, d2x, d2y);
  if (half == ArcHalf::kNone) return;
  const int32_t bottom = SpanBottomBound();
  // The table lives in the CaptureBuffer: without one the arc is not drawn.
  SpanTable table;
  if (!BeginSpanTable(table, bottom)) return;
  if (bottom < table.top) return;

  const uint32_t length1 = RoundedRoot(Square(d1x) + Square(d1y));
  const uint32_t length2 = RoundedRoot(Square(d2x) + Square(d2y));
  const int32_t sigma = half == ArcHalf::kRight ? 1 : -1;
  auto endPoint = [sigma](int16_t dirY, int32_t rho, uint32_t length) {
    const int32_t t = ScaleToRadius(dirY, rho, length);
    return ArcPoint{CircleX(sigma, rho, t), static_cast<int16_t>(t)};
  };
  const ArcPoint e1 = endPoint(d1y, r, length1), f1 = endPoint(d1y, ro, length1);
  const ArcPoint e2 = endPoint(d2y, r, length2), f2 = endPoint(d2y, ro, length2);

  ArcOutline outline(table, cx, cy);
  outline.RadialEdge(e1, f1);
  outline.RadialEdge(e2, f2);
  outline.CircleRows(sigma, r, e1.y, e2.y);
  outline.CircleRows(sigma, ro, f1.y, f2.y);
  DrawSpans(table);
}

}  // namespace wd
