// The current colour and the three write modes. None of these entries touches the adapter: the
// values reach it at the next PresetDraw.
#include "display/color_map.h"
#include "display/display_state.h"
#include "driver/draw_state.h"
#include "driver/entries.h"

namespace wd {
namespace {
void CopyIdentityMap() {
  for (int i = 0; i < 16; ++i) gDisplay.ColorMap[i] = kIdentityColorMap[i];
}
}  // namespace

uint8_t GetColor() { return gState.Color; }

void SetColor(uint16_t colour) {
  const uint8_t c = static_cast<uint8_t>(colour);
  if (c > 15) return;
  gState.Color = gDisplay.ColorMap[c];
  gDisplay.PlaneMask = kPlaneMaskMap[gState.Color & 0x0F];
}

void SetXorMonoMode() {
  for (int i = 1; i < 16; ++i) gDisplay.ColorMap[i] = kIdentityColorMap[15];
  gDisplay.PlaneMask = kPlaneMaskMap[15];
  gDisplay.RasterOp = kRasterXor;
}

void SetOrMode() {
  gDisplay.RasterOp = kRasterOr;
  CopyIdentityMap();
}

void SetXorMode() {
  gDisplay.RasterOp = kRasterXor;
  CopyIdentityMap();
}

}  // namespace wd
