// The entries that only read or write the drawing state.
#include "driver/entries.h"
#include "driver/far_call.h"
#include "driver/platform.h"
#include "driver/variables.h"

namespace wd {

void GetScreenSize(FarPtr maxX, FarPtr maxY) {
  maxX.SetWord(static_cast<uint16_t>(kMaxX));
  maxY.SetWord(static_cast<uint16_t>(kMaxY));
}

uint16_t GetScale() { return DrawVars().Scale; }

void SetScale(uint16_t factor) {
  if (factor == 1) {
    DrawVars().Scale = 1;  // the table stays built for its factor
    return;
  }
  // A table already built for this factor is reused, so going 3, 1, 3 fills it once.
  if (factor == DrawVars().ScaleTableFactor) {
    DrawVars().Scale = factor;
    return;
  }
  // A factor of 0, or one with no table or a table too small to hold it, is refused: Scale
  // stays as it was and nothing is written.
  if (factor == 0 || DrawVars().ScaleTableSeg == 0) return;
  if (!ScaleTableHolds(factor, DrawVars().ScaleTableParagraphs)) return;
  const uint32_t s = factor;
  // Entries come in runs as long as the factor, so word i holds i / factor: for 3 the table reads
  // 0, 0, 0, 1, 1, 1, 2 and so on. The division keeps whole runs only.
  const uint32_t n = ScaleTableEntries(factor) / s;
  uint16_t off = 0;
  for (uint32_t k = 0; k < n; ++k) {
    for (uint32_t i = 0; i < s; ++i) {
      platform::Poke16(DrawVars().ScaleTableSeg, off, static_cast<uint16_t>(k));
      off = static_cast<uint16_t>(off + 2);
    }
  }
  // Recorded after the last write, so the reuse test above matches a completely filled table.
  DrawVars().ScaleTableFactor = factor;
  DrawVars().Scale = factor;
}

void SetClipWindow(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  DrawVars().ClipLeft = left;
  DrawVars().ClipTop = top;
  DrawVars().ClipRight = right;
  DrawVars().ClipBottom = bottom;
}

void SetOrigin(int16_t x, int16_t y) {
  DrawVars().OriginX = x;
  DrawVars().OriginY = y;
}

// There is one saved record, so a second save replaces the first; saves do not nest.
void SaveState() {
  SavedState& s = DrawVars().Saved;
  s.Color = DrawVars().Color;
  s.Scale = DrawVars().Scale;
  s.CurX = DrawVars().CurX;
  s.CurY = DrawVars().CurY;
  s.ClipLeft = DrawVars().ClipLeft;
  s.ClipTop = DrawVars().ClipTop;
  s.ClipRight = DrawVars().ClipRight;
  s.ClipBottom = DrawVars().ClipBottom;
  s.OriginX = DrawVars().OriginX;
  s.OriginY = DrawVars().OriginY;
}

void RestoreState() {
  const SavedState& s = DrawVars().Saved;
  DrawVars().Color = s.Color;
  // Color is the one field that also goes through an entry; the others are restored by assignment
  // alone.
  FarCall<SetColor>(uint16_t{s.Color});
  DrawVars().Scale = s.Scale;
  DrawVars().CurX = s.CurX;
  DrawVars().CurY = s.CurY;
  DrawVars().ClipLeft = s.ClipLeft;
  DrawVars().ClipTop = s.ClipTop;
  DrawVars().ClipRight = s.ClipRight;
  DrawVars().ClipBottom = s.ClipBottom;
  DrawVars().OriginX = s.OriginX;
  DrawVars().OriginY = s.OriginY;
}

// The three words stay declared although unused, because a callee here removes its own arguments
// from the stack.
void NopEntry18(uint16_t, uint16_t, uint16_t) {}

void MoveTo(int16_t x, int16_t y) {
  DrawVars().CurX = x;
  DrawVars().CurY = y;
}

// Sums are formed in int and cut back to a word, so they wrap: CurX 32767 moved by 1 becomes
// -32768.
void MoveRel(int16_t dx, int16_t dy) {
  DrawVars().CurX = static_cast<int16_t>(DrawVars().CurX + dx);
  DrawVars().CurY = static_cast<int16_t>(DrawVars().CurY + dy);
}

}  // namespace wd
