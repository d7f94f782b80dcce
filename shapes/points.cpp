// PlotRelPoint and the PlotPoints entry.
#include "shapes/points.h"

#include "display/addressing.h"
#include "driver/entries.h"
#include "driver/pipeline.h"
#include "driver/variables.h"

namespace wd {

template <class Pixels>
void PlotRelPoint(int16_t dx, int16_t dy, Pixels& pixels) {
  const int16_t x = static_cast<int16_t>(DrawVars().CurX + dx);
  const int16_t y = static_cast<int16_t>(DrawVars().CurY + dy);
  if (x > DrawVars().ClipRight || y > DrawVars().ClipBottom) return;
  // Left of or above the window by more than a word, the difference below would wrap to an
  // offset inside it.
  if (x < DrawVars().ClipLeft || y < DrawVars().ClipTop) return;
  const int16_t rx = static_cast<int16_t>(x - DrawVars().ClipLeft);
  const int16_t ry = static_cast<int16_t>(y - DrawVars().ClipTop);
  if (rx < 0 || ry < 0) return;
  uint16_t sx, sy;
  if (!ScaleRelative(static_cast<uint16_t>(rx), sx) ||
      !ScaleRelative(static_cast<uint16_t>(ry), sy))
    return;
  const int32_t px = int32_t{sx} + DrawVars().OriginX;
  const int32_t py = int32_t{sy} + DrawVars().OriginY;
  // A window the host placed off the screen draws nothing there.
  if (!OnScreen(px, py)) return;
  pixels.Plot(static_cast<int>(px), static_cast<int>(py), 0xFF);
}

template void PlotRelPoint(int16_t, int16_t, DirectPixels&);
template void PlotRelPoint(int16_t, int16_t, GatheredPixels&);

void PlotPoints(int16_t count, FarPtr points) {
  const int16_t savedX = DrawVars().CurX;
  const int16_t savedY = DrawVars().CurY;
  DrawVars().CurX = static_cast<int16_t>(points.Word(0));
  DrawVars().CurY = static_cast<int16_t>(points.Word(2));
  BeginPlot();
  // The list is read between the pixels, and it may lie in the window: each pixel is written at
  // once, so that the reads and the writes keep their order.
  DirectPixels pixels(FirstHalf::kAsShown);
  PlotRelPoint(0, 0, pixels);
  // The list lies within one segment: pair k is at offset 4k, wrapping as a 16-bit offset does.
  for (int16_t k = 1; k < count; ++k) {
    const uint16_t at = static_cast<uint16_t>(4 * k);
    const int16_t dx = static_cast<int16_t>(points.Word(at));
    const int16_t dy = static_cast<int16_t>(points.Word(static_cast<uint16_t>(at + 2)));
    if (dx == 0 && dy == 0) break;
    PlotRelPoint(dx, dy, pixels);
  }
  pixels.Flush();
  DrawVars().CurX = savedX;
  DrawVars().CurY = savedY;
}

}  // namespace wd
