// The span table in the CaptureBuffer: its bottom bound, its marks, edge recording and drawing.
#include "raster/span_table.h"

#include "display/addressing.h"
#include "display/buffers.h"
#include "display/registers.h"
#include "display/span_writer.h"
#include "driver/entries.h"
#include "driver/far_call.h"
#include "driver/variables.h"
#include "driver/word_math.h"
#include "raster/line_walk.h"

namespace wd {
namespace {

// The walk's sink for the span table. Of each row's run of pixels only its two ends can widen
// the row's entry, so a run is recorded when the walk leaves its row, and at the end.
class SpanEdgeRecorder {
 public:
  explicit SpanEdgeRecorder(SpanTable& table) : table_(table) {}

  void operator()(int32_t x, int32_t y, uint8_t) {
    if (open_ && y == y_) {
      last_ = x;
      return;
    }
    Flush();
    open_ = true;
    y_ = y;
    first_ = last_ = x;
  }

  void Flush() {
    if (!open_) return;
    RecordSpanPoint(table_, static_cast<int16_t>(first_), static_cast<int16_t>(y_));
    if (last_ != first_) {
      RecordSpanPoint(table_, static_cast<int16_t>(last_), static_cast<int16_t>(y_));
    }
    open_ = false;
  }

 private:
  SpanTable& table_;
  bool open_ = false;
  int32_t y_ = 0, first_ = 0, last_ = 0;
};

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
  if (rows > 0)
    platform::PokePairs(table.seg, 0, static_cast<uint16_t>(rows), emptyLeft, emptyRight);
  return true;
}

void RecordSpanEdge(SpanTable& table, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  SpanEdgeRecorder record(table);
  WalkLine(x0, y0, x1, y1, record);
  record.Flush();
}

void DrawSpans(const SpanTable& table) {
  const int16_t clipLeft = DrawVars().ClipLeft, clipRight = DrawVars().ClipRight;
  const int16_t clipTop = DrawVars().ClipTop, clipBottom = DrawVars().ClipBottom;
  // At Scale 1 a point in the window converts by the window corner's and the origin's offsets
  // alone, as ToScreen does it, without wrap.
  const bool unscaled = DrawVars().Scale == 1;
  const int32_t toScreenX = int32_t{DrawVars().OriginX} - clipLeft;
  const int32_t toScreenY = int32_t{DrawVars().OriginY} - clipTop;
  bool moved = false;
  int16_t lastRight = 0, lastY = 0;
  for (int32_t i = table.firstReached - table.top; i <= table.lastReached - table.top; ++i) {
    const uint16_t at = static_cast<uint16_t>(i * 4);
    const int16_t left = static_cast<int16_t>(platform::Peek16(table.seg, at));
    const int16_t right =
        static_cast<int16_t>(platform::Peek16(table.seg, static_cast<uint16_t>(at + 2)));
    if (left > clipRight || right < clipLeft) continue;
    // A reached row always has left <= right; only marks held at the word's limits can cross.
    if (left > right) continue;
    const int16_t y = static_cast<int16_t>(table.top + i);
    // The row is Line(left, y, right, y), which makes it the current position whether or not
    // any of it is drawn.
    moved = true;
    lastRight = right;
    lastY = y;
    // The common row: at Scale 1, in the window's rows, and on the screen from left to right
    // once clipped to the window's columns. Line draws it as this one span, after the preset.
    if (unscaled && y >= clipTop && y <= clipBottom) {
      const int32_t x0 = (left < clipLeft ? clipLeft : left) + toScreenX;
      const int32_t x1 = (right > clipRight ? clipRight : right) + toScreenX;
      const int32_t sy = y + toScreenY;
      if (x0 < x1 && x0 >= 0 && x1 <= kMaxX && sy >= 0 && sy <= kMaxY) {
        PresetDraw();
        WriteSpan(AddressPixel(static_cast<int>(x0), static_cast<int>(sy)), static_cast<int>(x0),
                  static_cast<int>(x1), 0x00);
        continue;
      }
    }
    // Every other row (a single pixel, a row cut by the screen's edges or off it, the scale
    // table's conversion) takes the line path itself.
    FarCall<Line>(left, y, right, y);
  }
  if (moved) {
    DrawVars().CurX = lastRight;
    DrawVars().CurY = lastY;
  }
}

}  // namespace wd
