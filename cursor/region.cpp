// SaveRegion and RestoreRegion: one screen rectangle, widened to whole bytes, copied through
// the latches to the region store in off-screen display memory and back once.
#include <cstdint>

#include "cursor/region_fit.h"
#include "display/addressing.h"
#include "display/registers.h"
#include "driver/entries.h"
#include "driver/variables.h"

namespace wd {
namespace {

constexpr uint8_t kRegionSavedFlag = 0xFF;

enum class Direction { kToStore, kFromStore };

// Walks the recorded rows down from `row`, whose granule PR0B holds, and copies them between the
// screen and the store, which PR0A must map: the rows of each PR0B setting as one run of copies.
void WalkRows(GranulePos row, const RegionSaveRecord& rec, Direction direction) {
  uint16_t store = kRegionStoreOffset;
  for (uint16_t r = 0; r < rec.rows;) {
    if (r > 0) row.Down();
    const uint16_t left = static_cast<uint16_t>(rec.rows - r);
    const uint16_t n = left < row.RowsBeforeStep() ? left : row.RowsBeforeStep();
    if (direction == Direction::kToStore) {
      platform::WindowCopyRows(row.Offset(), kRowBytes, store, rec.width, n, rec.width);
    } else {
      platform::WindowCopyRows(store, rec.width, row.Offset(), kRowBytes, n, rec.width);
    }
    row.DownWithin(static_cast<uint16_t>(n - 1));
    store = static_cast<uint16_t>(store + n * rec.width);
    r = static_cast<uint16_t>(r + n);
  }
}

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
  const GranulePos top = AddressPixelGranule(left, y1);
  rec.granule = top.Granule();
  rec.offset = top.Offset();
  rec.width = extent.width;
  rec.rows = extent.rows;
  SetBankRegisterA(kOffscreenGranule);
  WalkRows(top, rec, Direction::kToStore);
  PresetDefault();
  ResetBanks();
}

void RestoreRegion() {
  // Outside the driver's mode the store cannot be reached, and the region is kept for a restore
  // after the next OpenGraphics: off-screen memory keeps its contents across it.
  if (DrawVars().RegionSaved == 0 || DrawVars().GraphicsOpen == 0) {
    // Nothing to copy; the next pixel access reprograms the banks whichever half it needs.
    UnsetBank();
    return;
  }
  DrawVars().RegionSaved = 0;
  PresetLatchCopy();
  const RegionSaveRecord& rec = CursorVars().Region;
  const GranulePos top = GranulePos::Select(rec.granule, rec.offset);
  SetBankRegisterA(kOffscreenGranule);
  WalkRows(top, rec, Direction::kFromStore);
  PresetDefault();
  ResetBanks();
}

}  // namespace wd
