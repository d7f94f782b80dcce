// The current colour and the three write modes. None of these entries touches the adapter: the
// values reach it at the next PresetDraw.
#include "display/color_map.h"
#include "driver/entries.h"
#include "driver/variables.h"

namespace wd {
namespace {
void CopyIdentityMap() {
  for (int i = 0; i < 16; ++i) DisplayVars().ColorMap[i] = kIdentityColorMap[i];
}
}  // namespace

uint8_t GetColor() { return DrawVars().Color; }

void SetColor(uint16_t colour) {
  const uint8_t c = static_cast<uint8_t>(colour);
  if (c > 15) return;
  DrawVars().Color = DisplayVars().ColorMap[c];
  DisplayVars().PlaneMask = kPlaneMaskMap[DrawVars().Color & 0x0F];
}

void SetXorMonoMode() {
  for (int i = 1; i < 16; ++i) DisplayVars().ColorMap[i] = kIdentityColorMap[15];
  DisplayVars().PlaneMask = kPlaneMaskMap[15];
  DisplayVars().RasterOp = kRasterXor;
}

void SetOrMode() {
  DisplayVars().RasterOp = kRasterOr;
  CopyIdentityMap();
}

void SetXorMode() {
  DisplayVars().RasterOp = kRasterXor;
  CopyIdentityMap();
}

}  // namespace wd
