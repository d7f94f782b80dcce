// DrawOval and DrawOvalRel: circles, and stadium-shaped ovals (a circle of the smaller radius cut
// in two halves pushed apart by the difference of the radii), outlined or filled.
#include "shapes/oval.h"

#include "display/addressing.h"
#include "driver/entries.h"
#include "driver/far_call.h"
#include "driver/pipeline.h"
#include "driver/variables.h"
#include "driver/word_math.h"

namespace wd {
namespace {

enum class OvalKind : uint8_t { kCircle, kWide, kTall };

// The outline's eight octants around the current position, through a `Pixels`.
template <class Pixels>
void DrawOctants(int16_t r, int16_t shiftX, int16_t shiftY) {
  Pixels pixels(FirstHalf::kAsShown);
  WalkCircle(
      r, [&](int16_t x, int16_t y) { PlotEightWay(x, y, shiftX, shiftY, pixels); },
      [](int16_t, int16_t) {});
  pixels.Flush();
}

}  // namespace

bool PlotOctantsInside(int16_t r, int16_t shiftX, int16_t shiftY) {
  const DrawState& v = DrawVars();
  if (v.Scale != 1 || r <= 0 || shiftX < 0 || shiftY < 0) return false;
  const int32_t reachX = int32_t{r} + shiftX;
  const int32_t reachY = int32_t{r} + shiftY;
  // The box's edges from the window's top-left corner; a right or bottom edge past 7FFFh from it
  // would wrap to a negative offset.
  const int32_t left = int32_t{v.CurX} - reachX - v.ClipLeft;
  const int32_t right = int32_t{v.CurX} + reachX - v.ClipLeft;
  const int32_t top = int32_t{v.CurY} - reachY - v.ClipTop;
  const int32_t bottom = int32_t{v.CurY} + reachY - v.ClipTop;
  if (left < 0 || top < 0 || right > 0x7FFF || bottom > 0x7FFF ||
      right > int32_t{v.ClipRight} - v.ClipLeft || bottom > int32_t{v.ClipBottom} - v.ClipTop ||
      !OnScreen(left + v.OriginX, top + v.OriginY) ||
      !OnScreen(right + v.OriginX, bottom + v.OriginY)) {
    return false;
  }
  const int cx = static_cast<int>(int32_t{v.CurX} - v.ClipLeft + v.OriginX);
  const int cy = static_cast<int>(int32_t{v.CurY} - v.ClipTop + v.OriginY);
  return LatchedOctants(cx, cy, r, shiftX, shiftY);
}

namespace {

void DrawOutline(int16_t cx, int16_t cy, OvalKind kind, int16_t r, int16_t d) {
  if (kind == OvalKind::kWide) {
    FarCall<Line>(Sub16(cx, d), Add16(cy, r), Add16(cx, d), Add16(cy, r));
    FarCall<Line>(Sub16(cx, d), Sub16(cy, r), Add16(cx, d), Sub16(cy, r));
  } else if (kind == OvalKind::kTall) {
    FarCall<Line>(Add16(cx, r), Sub16(cy, d), Add16(cx, r), Add16(cy, d));
    FarCall<Line>(Sub16(cx, r), Sub16(cy, d), Sub16(cx, r), Add16(cy, d));
  }
  // The segments moved the position; the eight-way plot works around the centre.
  DrawVars().CurX = cx;
  DrawVars().CurY = cy;
  const int16_t shiftX = kind == OvalKind::kWide ? d : int16_t{0};
  const int16_t shiftY = kind == OvalKind::kTall ? d : int16_t{0};
  BeginPlot();
  // The scale table is far memory, read between the pixels: a batch may hold the pixels back
  // only when no scale table is read.
  if (PlotOctantsInside(r, shiftX, shiftY)) return;
  if (DrawVars().Scale == 1) {
    DrawOctants<LatchedPixels>(r, shiftX, shiftY);
  } else {
    DrawOctants<DirectPixels>(r, shiftX, shiftY);
  }
}

// Each visited point gives the rows x from the centre, at half-width y; each south-east step
// also gives the rows y from the centre at the widest x of that y, so every row is drawn once
// but the centre row, which the first visit draws twice.
void DrawFilledCircle(int16_t cx, int16_t cy, int16_t r) {
  WalkCircle(
      r, [&](int16_t x, int16_t y) { FillSpanPair(cx, cy, x, y); },
      [&](int16_t x, int16_t y) { FillSpanPair(cx, cy, y, x); });
}

void DrawOvalAt(int16_t cx, int16_t cy, int16_t rx, int16_t ry, uint16_t fill) {
  DrawVars().CurX = cx;
  DrawVars().CurY = cy;
  if (Sub16(cx, rx) > DrawVars().ClipRight || Add16(cx, rx) < DrawVars().ClipLeft ||
      Sub16(cy, ry) > DrawVars().ClipBottom || Add16(cy, ry) < DrawVars().ClipTop) {
    return;
  }
  // The radii are compared as unsigned words.
  const uint16_t urx = static_cast<uint16_t>(rx);
  const uint16_t ury = static_cast<uint16_t>(ry);
  const OvalKind kind = urx == ury  ? OvalKind::kCircle
                        : urx > ury ? OvalKind::kWide
                                    : OvalKind::kTall;
  if (rx == 0 || ry == 0) return;
  const int16_t r = kind == OvalKind::kWide ? ry : rx;
  const int16_t d = kind == OvalKind::kWide ? Sub16(rx, ry) : Sub16(ry, rx);

  if ((fill & 0xFF) == 0) {
    DrawOutline(cx, cy, kind, r, d);
  } else if (kind == OvalKind::kCircle) {
    DrawFilledCircle(cx, cy, r);
  } else {
    // A filled wide or tall oval is a wide line of pen width 2r + 1 with circular caps.
    constexpr int16_t kFilledRoundEnds = 2;
    const int16_t pen = static_cast<int16_t>(2 * r + 1);
    if (kind == OvalKind::kWide) {
      FarCall<WideLine>(Sub16(cx, d), cy, Add16(cx, d), cy, pen, kFilledRoundEnds);
    } else {
      FarCall<WideLine>(cx, Sub16(cy, d), cx, Add16(cy, d), pen, kFilledRoundEnds);
    }
  }
}

}  // namespace

void FillSpanPair(int16_t cx, int16_t cy, int16_t o, int16_t w) {
  if (DrawVars().Scale != 1) {
    o = static_cast<int16_t>(o * DrawVars().Scale);
    w = static_cast<int16_t>(w * DrawVars().Scale);
  }
  FarCall<Line>(Sub16(cx, w), Add16(cy, o), Add16(cx, w), Add16(cy, o));
  FarCall<Line>(Sub16(cx, w), Sub16(cy, o), Add16(cx, w), Sub16(cy, o));
}

void DrawOval(int16_t cx, int16_t cy, int16_t rx, int16_t ry, uint16_t fill) {
  DrawOvalAt(cx, cy, rx, ry, fill);
}

void DrawOvalRel(int16_t dx, int16_t dy, int16_t rx, int16_t ry, uint16_t fill) {
  DrawOvalAt(Add16(DrawVars().CurX, dx), Add16(DrawVars().CurY, dy), rx, ry, fill);
}

}  // namespace wd
