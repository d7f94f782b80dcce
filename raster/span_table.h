// The span table of the filled wide lines and the arcs: one entry per host row of the clip window,
// from ClipTop down to the bottom bound, holding the leftmost and the rightmost x that the shape's
// edges reach in that row. It lives at the start of the CaptureBuffer, 4 bytes an entry (leftmost
// word, then rightmost word), so a table overwrites whatever CaptureRows left there.
#pragma once

#include <cstdint>

#include "driver/platform.h"

namespace wd {

// The CaptureBuffer's 16 KB hold at most this many entries.
inline constexpr int32_t kSpanTableMaxRows = 4096;

// The bottom bound B: the last host row of the clip window that lies on the screen at the current
// scale, ClipTop + (MaxY - OriginY + 1) * Scale - 1, and no lower than the window's own bottom.
// At Scale 1 this is ClipTop + MaxY - OriginY. B below ClipTop means no row is on the screen.
int32_t SpanBottomBound();

struct SpanTable {
  uint16_t seg = 0;    // the CaptureBuffer's segment
  int16_t top = 0;     // host row of entry 0 (ClipTop)
  int32_t bottom = 0;  // host row of the last entry
  // The rows between which something was recorded; rows outside them hold only their marks, so
  // drawing need not read them.
  int16_t firstReached = INT16_MAX;
  int16_t lastReached = INT16_MIN;
};

// Marks every row from ClipTop to `bottom` as reached by nothing; rows past the CaptureBuffer's
// 4,096 entries are left out of the table. Returns false, touching nothing, when no
// CaptureBuffer is held.
bool BeginSpanTable(SpanTable& table, int32_t bottom);

// Widens the entry of row y to take in x. Rows outside the table are not recorded; x is not
// clipped here.
inline void RecordSpanPoint(SpanTable& table, int16_t x, int16_t y) {
  if (y < table.top || y > table.bottom) return;
  if (y < table.firstReached) table.firstReached = y;
  if (y > table.lastReached) table.lastReached = y;
  const uint16_t at = static_cast<uint16_t>((y - table.top) * 4);
  if (x < static_cast<int16_t>(platform::Peek16(table.seg, at))) {
    platform::Poke16(table.seg, at, static_cast<uint16_t>(x));
  }
  const uint16_t right = static_cast<uint16_t>(at + 2);
  if (x > static_cast<int16_t>(platform::Peek16(table.seg, right))) {
    platform::Poke16(table.seg, right, static_cast<uint16_t>(x));
  }
}

// Records every pixel that RasterLine would draw between the two points, taken as host
// coordinates: the line walk of the rasterizers, a single point for a zero-length edge.
void RecordSpanEdge(SpanTable& table, int16_t x0, int16_t y0, int16_t x1, int16_t y1);

// Draws each row that holds something, top to bottom, as Line(leftmost, y, rightmost, y) does.
void DrawSpans(const SpanTable& table);

}  // namespace wd
