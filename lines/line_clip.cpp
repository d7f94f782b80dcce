// Range clipping of vertical and horizontal lines and the outcode loop of all others.
#include "lines/line_clip.h"

#include <utility>

#include "driver/variables.h"
#include "driver/word_math.h"

namespace wd {
namespace {

// A point moves at most twice (onto a y edge, then an x edge) before it is inside or the line
// is rejected, and each end moves in turn: four moves clip any line the host can send within
// its 16-bit contract. Differences that wrap beyond 16 bits could otherwise cycle.
constexpr int kMaxMoves = 4;

// q = a * b / c, the product exact in 32 bits, the quotient truncated toward zero. False when
// the quotient does not fit 16 signed bits (a processor's divide would fault), which the
// in-range differences of a line never give.
bool MulDiv(int16_t a, int16_t b, int16_t c, int16_t& q) {
  if (c == 0) return false;
  const int32_t quotient = (int32_t{a} * int32_t{b}) / int32_t{c};
  if (quotient < -32768 || quotient > 32767) return false;
  q = static_cast<int16_t>(quotient);
  return true;
}

// Orders lo <= hi, clamps them to the range min..max; false when the range misses them.
bool ClipRange(int16_t& lo, int16_t& hi, int16_t min, int16_t max) {
  if (lo > hi) {
    std::swap(lo, hi);
  }
  if (lo > max || hi < min) return false;
  if (lo < min) lo = min;
  if (hi > max) hi = max;
  // Only a window whose edges are reversed can leave lo above hi here.
  return lo <= hi;
}

}  // namespace

uint8_t Outcode(int16_t x, int16_t y) {
  uint8_t code = 0;
  if (y > DrawVars().ClipBottom) {
    code = kOutBottom;
  } else if (y < DrawVars().ClipTop) {
    code = kOutTop;
  }
  if (x > DrawVars().ClipRight) {
    code |= kOutRight;
  } else if (x < DrawVars().ClipLeft) {
    code |= kOutLeft;
  }
  return code;
}

bool ClipVertical(HostLine& line) {
  if (line.x0 < DrawVars().ClipLeft || line.x0 > DrawVars().ClipRight) return false;
  if (!ClipRange(line.y0, line.y1, DrawVars().ClipTop, DrawVars().ClipBottom)) return false;
  line.x1 = line.x0;
  return true;
}

bool ClipHorizontal(HostLine& line) {
  if (line.y0 < DrawVars().ClipTop || line.y0 > DrawVars().ClipBottom) return false;
  if (!ClipRange(line.x0, line.x1, DrawVars().ClipLeft, DrawVars().ClipRight)) return false;
  line.y1 = line.y0;
  return true;
}

bool ClipByOutcodes(HostLine& l) {
  uint8_t code1 = Outcode(l.x1, l.y1);
  for (int moves = 0;; ++moves) {
    uint8_t code0 = Outcode(l.x0, l.y0);
    if (code0 & code1) return false;
    if ((code0 | code1) == 0) return true;
    if (moves == kMaxMoves) return false;
    if (code0 == 0) {
      std::swap(l.x0, l.x1);
      std::swap(l.y0, l.y1);
      code0 = code1;
      code1 = 0;
    }
    int16_t q;
    if (code0 & kOutBottom) {
      if (!MulDiv(Sub16(l.x1, l.x0), Sub16(DrawVars().ClipBottom, l.y0), Sub16(l.y1, l.y0), q))
        return false;
      l.x0 = Add16(l.x0, q);
      l.y0 = DrawVars().ClipBottom;
    } else if (code0 & kOutTop) {
      if (!MulDiv(Sub16(l.x1, l.x0), Sub16(DrawVars().ClipTop, l.y0), Sub16(l.y1, l.y0), q))
        return false;
      l.x0 = Add16(l.x0, q);
      l.y0 = DrawVars().ClipTop;
    } else if (code0 & kOutRight) {
      if (!MulDiv(Sub16(l.y1, l.y0), Sub16(DrawVars().ClipRight, l.x0), Sub16(l.x1, l.x0), q))
        return false;
      l.y0 = Add16(l.y0, q);
      l.x0 = DrawVars().ClipRight;
    } else {
      if (!MulDiv(Sub16(l.y1, l.y0), Sub16(DrawVars().ClipLeft, l.x0), Sub16(l.x1, l.x0), q))
        return false;
      l.y0 = Add16(l.y0, q);
      l.x0 = DrawVars().ClipLeft;
    }
  }
}

}  // namespace wd
