// The entries that only read or write the drawing state.
#include "driver/draw_state.h"
#include "driver/entries.h"
#include "driver/far_call.h"
#include "driver/platform.h"

namespace wd {

void GetScreenSize(FarPtr maxX, FarPtr maxY) {
  maxX.SetWord(static_cast<uint16_t>(kMaxX));
  maxY.SetWord(static_cast<uint16_t>(kMaxY));
}

uint16_t GetScale() { return gState.Scale; }

void SetScale(uint16_t factor) {
  if (factor == 1) {
    gState.Scale = 1;  // the table stays built for its factor
    return;
  }
  if (factor == gState.ScaleTableFactor) {
    gState.Scale = factor;
    return;
  }
  // A factor of 0, or one with no table or a table too small to hold it, is refused: Scale
  // stays as it was and nothing is written.
  if (factor == 0 || gState.ScaleTableSeg == 0) return;
  const uint32_t s = factor;
  const uint32_t n = s * kScaleTableSpan < 32768 ? kScaleTableSpan : 32767 / s;
  const uint32_t words = n * s;
  if (words > uint32_t{gState.ScaleTableParagraphs} * 8) return;
  uint16_t off = 0;
  for (uint32_t k = 0; k < n; ++k) {
    for (uint32_t i = 0; i < s; ++i) {
      platform::Poke16(gState.ScaleTableSeg, off, static_cast<uint16_t>(k));
      off = static_cast<uint16_t>(off + 2);
    }
  }
  gState.ScaleTableFactor = factor;
  gState.Scale = factor;
}

void SetClipWindow(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  gState.ClipLeft = left;
  gState.ClipTop = top;
  gState.ClipRight = right;
  gState.ClipBottom = bottom;
}

void SetOrigin(int16_t x, int16_t y) {
  gState.OriginX = x;
  gState.OriginY = y;
}

void SaveState() {
  SavedState& s = gState.Saved;
  s.Color = gState.Color;
  s.Scale = gState.Scale;
  s.CurX = gState.CurX;
  s.CurY = gState.CurY;
  s.ClipLeft = gState.ClipLeft;
  s.ClipTop = gState.ClipTop;
  s.ClipRight = gState.ClipRight;
  s.ClipBottom = gState.ClipBottom;
  s.OriginX = gState.OriginX;
  s.OriginY = gState.OriginY;
}

void RestoreState() {
  const SavedState& s = gState.Saved;
  gState.Color = s.Color;
  FarCall<SetColor>(uint16_t{s.Color});
  gState.Scale = s.Scale;
  gState.CurX = s.CurX;
  gState.CurY = s.CurY;
  gState.ClipLeft = s.ClipLeft;
  gState.ClipTop = s.ClipTop;
  gState.ClipRight = s.ClipRight;
  gState.ClipBottom = s.ClipBottom;
  gState.OriginX = s.OriginX;
  gState.OriginY = s.OriginY;
}

void NopEntry18(uint16_t, uint16_t, uint16_t) {}

void MoveTo(int16_t x, int16_t y) {
  gState.CurX = x;
  gState.CurY = y;
}

void MoveRel(int16_t dx, int16_t dy) {
  gState.CurX = static_cast<int16_t>(gState.CurX + dx);
  gState.CurY = static_cast<int16_t>(gState.CurY + dy);
}

}  // namespace wd
