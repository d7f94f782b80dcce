// SaveRegion and RestoreRegion: one screen rectangle, widened to whole bytes, copied through
// the latches to the region store in off-screen display memory and back once.
#include <cstdint>

#include "cursor/region_fit.h"
#include "display/addressing.h"
#include "display/offscreen.h"
#include "display/registers.h"
#include "driver/entries.h"
#include "driver/variables.h"

namespace wd {
namespace {

constexpr uint8_t kRegionSavedFlag = 0xFF;

}  // namespace

void SaveRegion(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  // A new save replaces the old one. A region off the screen, with reversed corners or larger
  // than the store is refused before anything is copied, so nothing stays saved and a following
  // RestoreRegion copies nothing.
  DrawVars().RegionSaved = 0;
  // The store is reachable only in the driver's own mode, with the chip's bank registers
  // unlocked; before OpenGraphics or after CloseGraphics the copy would land on the screen.
  if (DrawVars().GraphicsOpen == 0) return;
  RegionExtent extent;
  if (FitRegion(x1, y1, x2, y2, extent) != RegionFit::kFits) return;
  const int16_t left = static_cast<int16_t>(x1 & ~7);

  DrawVars().RegionSaved = kRegionSavedFlag;
  PresetLatchCopy();
  RegionSaveRecord& rec = CursorVars().Region;
  const GranulePos top = BeginOffscreenCopy(left, y1);
  rec.granule = top.Granule();
  rec.offset = top.Offset();
  rec.width = extent.width;
  rec.rows = extent.rows;
  CopyOffscreenRows(top, kRegionStoreOffset, rec.width, rec.rows, CopyDirection::kToStore);
  PresetDefault();
  ResetBanks();
}

void RestoreRegion() {
  // Outside the driver's mode the store cannot be reached, and the region is kept for a restore
  // after the next OpenGraphics: off-screen memory keeps its contents across it.
  if (DrawVars().RegionSaved == 0 || DrawVars().GraphicsOpen == 0) {
    // Nothing to copy; the next pixel access reprograms the banks whichever half it needs.
    ForgetBankHalf();
    return;
  }
  DrawVars().RegionSaved = 0;
  PresetLatchCopy();
  const RegionSaveRecord& rec = CursorVars().Region;
  const GranulePos top = ResumeOffscreenCopy(rec.granule, rec.offset);
  CopyOffscreenRows(top, kRegionStoreOffset, rec.width, rec.rows, CopyDirection::kFromStore);
  PresetDefault();
  ResetBanks();
}

}  // namespace wd
