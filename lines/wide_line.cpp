// WideLine and WideLineRel: the rectangle half an odd pen width to each side of a segment,
// outlined, or filled with square or circular ends. Axis-parallel lines fill as one FillBox, lines
// at exactly 45 degrees as parallel diagonals, all others through the span table.
#include <cstdint>

#include "driver/entries.h"
#include "driver/far_call.h"
#include "driver/variables.h"
#include "driver/word_math.h"
#include "lines/wide_line_kind.h"
#include "raster/span_table.h"

namespace wd {
namespace {

constexpr uint8_t kModeOutline = kWideLineOutline;
constexpr uint8_t kModeRoundEnds = kWideLineRoundEnds;

struct Corner {
  int16_t x;
  int16_t y;
};

// n / divisor, plus 1 when twice the remainder is at least the divisor.
uint32_t RoundedQuotient(uint32_t n, uint32_t divisor) {
  return n / divisor + (2 * (n % divisor) >= divisor ? 1 : 0);
}

// The length of (DX, DY) from s = DX^2 + DY^2 by at most eight integer Newton steps seeded with
// the longer of |DX| and |DY|. Not always the nearest integer: the cap can end on either value
// of an alternating pair.
uint32_t NewtonLength(uint32_t s, uint32_t seed) {
  uint32_t g = seed;
  uint32_t next = seed;
  for (int step = 0; step < 8; ++step) {
    next = (g + RoundedQuotient(s, g)) / 2;
    if (next == g || next == 0) break;
    g = next;
  }
  return next == 0 ? 1 : next;
}

// Half the pen width across the line, perpendicular to it, for a line at exactly 45 degrees:
// w' * 0.7071 rounded, halved.
Corner DiagonalOffset(int16_t penWidth, int16_t dx, int16_t dy) {
  const int32_t diagonal = (int32_t{penWidth} * 7071 + 5000) / 10000;
  const int16_t a = static_cast<int16_t>(diagonal / 2);
  return {dy > 0 ? a : static_cast<int16_t>(-a), dx < 0 ? a : static_cast<int16_t>(-a)};
}

Corner GeneralOffset(int16_t penWidth, int16_t dx, int16_t dy) {
  const uint32_t adx = Magnitude16(dx), ady = Magnitude16(dy);
  const uint32_t length = NewtonLength(adx * adx + ady * ady, adx > ady ? adx : ady);
  const uint32_t pen = static_cast<uint16_t>(penWidth);
  const int16_t ox = static_cast<int16_t>(RoundedQuotient(pen * ady, length) / 2);
  const int16_t oy = static_cast<int16_t>(RoundedQuotient(pen * adx, length) / 2);
  return {dy < 0 ? static_cast<int16_t>(-ox) : ox, dx > 0 ? static_cast<int16_t>(-oy) : oy};
}

void DrawOutline(const Corner (&p)[4]) {
  FarCall<Line>(p[0].x, p[0].y, p[1].x, p[1].y);
  FarCall<Line>(p[0].x, p[0].y, p[2].x, p[2].y);
  FarCall<Line>(p[3].x, p[3].y, p[1].x, p[1].y);
  FarCall<Line>(p[3].x, p[3].y, p[2].x, p[2].y);
}

// Each pass draws the diagonals at +-(u, v) and the two one step nearer the centre, moving two
// diagonals inwards at a time; the centre line comes last.
void FillDiagonal(int16_t x0, int16_t y0, int16_t x1, int16_t y1, Corner offset) {
  const int16_t sx = offset.x > 0 ? -1 : offset.x < 0 ? 1 : 0;
  const int16_t sy = offset.y > 0 ? -1 : offset.y < 0 ? 1 : 0;
  int16_t u = offset.x;
  int16_t v = offset.y;
  do {
    FarCall<Line>(Add16(x0, -u), Add16(y0, -v - sy), Add16(x1, -u - sx), Add16(y1, -v));
    FarCall<Line>(Add16(x0, -u), Add16(y0, -v), Add16(x1, -u), Add16(y1, -v));
    FarCall<Line>(Add16(x0, u + sx), Add16(y0, v), Add16(x1, u), Add16(y1, v + sy));
    FarCall<Line>(Add16(x0, u), Add16(y0, v), Add16(x1, u), Add16(y1, v));
    u = Add16(u, sx);
    v = Add16(v, sy);
  } while (v != 0);
  FarCall<Line>(x0, y0, x1, y1);
}

// Scan-converts the quadrilateral through the span table. Returns false, drawing nothing, when
// no CaptureBuffer holds the table.
bool FillThroughSpans(const Corner (&p)[4], int32_t bottom) {
  SpanTable table;
  if (!BeginSpanTable(table, bottom)) return false;
  RecordSpanEdge(table, p[0].x, p[0].y, p[2].x, p[2].y);
  RecordSpanEdge(table, p[0].x, p[0].y, p[1].x, p[1].y);
  RecordSpanEdge(table, p[1].x, p[1].y, p[3].x, p[3].y);
  RecordSpanEdge(table, p[2].x, p[2].y, p[3].x, p[3].y);
  DrawSpans(table);
  return true;
}

bool CornersOutside(const Corner (&p)[4], int32_t bottom) {
  int16_t minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
  for (const Corner& c : p) {
    minX = Min16(minX, c.x);
    maxX = Max16(maxX, c.x);
    minY = Min16(minY, c.y);
    maxY = Max16(maxY, c.y);
  }
  return minX > DrawVars().ClipRight || maxX < DrawVars().ClipLeft || minY > bottom ||
         maxY < DrawVars().ClipTop;
}

void DrawWideLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t w, uint8_t mode) {
  const int32_t bottom = SpanBottomBound();
  const int16_t pen = static_cast<int16_t>(w | 1);
  const int16_t h = static_cast<int16_t>(pen >> 1);
  const int16_t dx = static_cast<int16_t>(x1 - x0);
  const int16_t dy = static_cast<int16_t>(y1 - y0);
  const WideLineKind kind = WideLineKindOf(dx, dy);
  const bool axisParallel = kind == WideLineKind::kAxisParallel;
  const bool diagonal = kind == WideLineKind::kDiagonal;

  // P1 and P3 lie on one side of the line, P2 and P4 on the other.
  Corner p[4];
  Corner offset{0, 0};
  if (dy == 0) {
    p[0] = {x0, Add16(y0, h)};
    p[1] = {x0, Add16(y0, -h)};
    p[2] = {x1, Add16(y0, h)};
    p[3] = {x1, Add16(y0, -h)};
  } else if (dx == 0) {
    p[0] = {Add16(x0, -h), y0};
    p[1] = {Add16(x0, h), y0};
    p[2] = {Add16(x0, -h), y1};
    p[3] = {Add16(x0, h), y1};
  } else {
    offset = diagonal ? DiagonalOffset(pen, dx, dy) : GeneralOffset(pen, dx, dy);
    p[0] = {Add16(x0, offset.x), Add16(y0, offset.y)};
    p[1] = {Add16(x0, -offset.x), Add16(y0, -offset.y)};
    p[2] = {Add16(x1, offset.x), Add16(y1, offset.y)};
    p[3] = {Add16(x1, -offset.x), Add16(y1, -offset.y)};
    // Axis-parallel strokes and boxes are clipped where they are drawn; the rest is tested here.
    if (CornersOutside(p, bottom)) return;
  }

  if (mode == kModeOutline) {
    DrawOutline(p);
    return;
  }
  if (axisParallel) {
    FarCall<FillBox>(Min16(p[0].x, p[3].x), Min16(p[0].y, p[3].y), Max16(p[0].x, p[3].x),
                     Max16(p[0].y, p[3].y));
  } else if (diagonal) {
    FillDiagonal(x0, y0, x1, y1, offset);
  } else if (!FillThroughSpans(p, bottom)) {
    // With no CaptureBuffer for the table the line is drawn as its outline, without ends.
    DrawOutline(p);
    return;
  }
  // Round ends are filled circles, which never call WideLine again.
  if (mode == kModeRoundEnds && h >= 2) {
    FarCall<DrawOval>(x1, y1, h, h, uint16_t{1});
    FarCall<DrawOval>(x0, y0, h, h, uint16_t{1});
  }
}

}  // namespace

void WideLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t w, int16_t mode) {
  DrawWideLine(x0, y0, x1, y1, w, static_cast<uint8_t>(mode & 0xFF));
  DrawVars().CurX = x1;
  DrawVars().CurY = y1;
}

void WideLineRel(int16_t dx, int16_t dy, int16_t w, int16_t mode) {
  WideLine(DrawVars().CurX, DrawVars().CurY, static_cast<int16_t>(DrawVars().CurX + dx),
           static_cast<int16_t>(DrawVars().CurY + dy), w, mode);
}

}  // namespace wd
