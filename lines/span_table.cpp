// The span table in the CaptureBuffer: its bottom bound, its marks, edge recording and drawing.
#include "lines/span_table.h"

#include <utility>

#include "display/buffers.h"
#include "driver/entries.h"
#include "driver/far_call.h"
#include "driver/variables.h"

namespace wd {
namespace {

int16_t Clamp16(int32_t v) {
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

int32_t Abs32(int32_t v) { return v < 0 ? -v : v; }

}  // namespace

int32_t SpanBottomBound() {
  const int32_t top = DrawVars().ClipTop;
  // Host rows top .. top + k * Scale - 1 land on the screen rows OriginY .. OriginY + k - 1.
  const int64_t screenRows = int64_t{kMaxY} - DrawVars().OriginY + 1;
  const int64_t bottom = top + screenRows * DrawVars().Scale - 1;
  if (bottom < top) return top - 1;  // no row of the window is on the screen
  return bottom < DrawVars().ClipBottom ? static_cast<int32_t>(bottom)
                                        : int32_t{DrawVars().ClipBottom};
}

bool BeginSpanTable(SpanTable& table, int32_t bottom) {
  const FarPtr buffer = CaptureBufferPtr();
  if (buffer.seg == 0) return false;
  table.seg = buffer.seg;
  table.top = DrawVars().ClipTop;
  const int32_t lastEntry = int32_t{table.top} + kSpanTableMaxRows - 1;
  table.bottom = bottom < lastEntry ? bottom : lastEntry;
  // Just outside the window. Held at the word's limits, so that a window reaching the end of
  // the coordinate range still gets marks that no reached row can keep.
  const uint16_t emptyLeft = static_cast<uint16_t>(Clamp16(int32_t{DrawVars().ClipRight} + 2));
  const uint16_t emptyRight = static_cast<uint16_t>(Clamp16(int32_t{DrawVars().ClipLeft} - 2));
  const int32_t rows = table.bottom - table.top + 1;
  for (int32_t i = 0; i < rows; ++i) {
    const uint16_t at = static_cast<uint16_t>(i * 4);
    platform::Poke16(table.seg, at, emptyLeft);
    platform::Poke16(table.seg, static_cast<uint16_t>(at + 2), emptyRight);
  }
  return true;
}

void RecordSpanEdge(SpanTable& table, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  const int32_t adx = Abs32(int32_t{x1} - x0);
  const int32_t ady = Abs32(int32_t{y1} - y0);
  if (adx == ady) {
    // Exact diagonal (or a single point): one x step per row, from the top row down.
    if (y1 < y0) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int32_t step = x1 >= x0 ? 1 : -1;
    for (int32_t i = 0; i <= ady; ++i) {
      RecordSpanPoint(table, static_cast<int16_t>(x0 + step * i), static_cast<int16_t>(y0 + i));
    }
    return;
  }
  if (adx > ady) {
    // x as the major axis, left to right. Only the ends of each row's run can widen an entry.
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int32_t yStep = y0 <= y1 ? 1 : -1;
    const int32_t straight = 2 * ady;
    const int32_t diagonal = 2 * ady - 2 * adx;
    int32_t error = 2 * ady - adx;
    int32_t y = y0;
    int32_t runStart = x0;
    for (int32_t x = x0; x < x1; ++x) {
      if (error > 0) {
        RecordSpanPoint(table, static_cast<int16_t>(runStart), static_cast<int16_t>(y));
        RecordSpanPoint(table, static_cast<int16_t>(x), static_cast<int16_t>(y));
        y += yStep;
        runStart = x + 1;
        error += diagonal;
      } else {
        error += straight;
      }
    }
    RecordSpanPoint(table, static_cast<int16_t>(runStart), static_cast<int16_t>(y));
    RecordSpanPoint(table, x1, static_cast<int16_t>(y));
    return;
  }
  // y as the major axis, top to bottom.
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int32_t xStep = x0 <= x1 ? 1 : -1;
  const int32_t straight = 2 * adx;
  const int32_t diagonal = 2 * adx - 2 * ady;
  int32_t error = 2 * adx - ady;
  int32_t x = x0;
  for (int32_t y = y0;; ++y) {
    RecordSpanPoint(table, static_cast<int16_t>(x), static_cast<int16_t>(y));
    if (y >= y1) break;
    if (error > 0) {
      x += xStep;
      error += diagonal;
    } else {
      error += straight;
    }
  }
}

void DrawSpans(const SpanTable& table) {
  for (int32_t i = table.firstReached - table.top; i <= table.lastReached - table.top; ++i) {
    const uint16_t at = static_cast<uint16_t>(i * 4);
    const int16_t left = static_cast<int16_t>(platform::Peek16(table.seg, at));
    const int16_t right =
        static_cast<int16_t>(platform::Peek16(table.seg, static_cast<uint16_t>(at + 2)));
    if (left > DrawVars().ClipRight || right < DrawVars().ClipLeft) continue;
    // A reached row always has left <= right; only marks held at the word's limits can cross.
    if (left > right) continue;
    const int16_t y = static_cast<int16_t>(table.top + i);
    FarCall<Line>(left, y, right, y);
  }
}

}  // namespace wd
