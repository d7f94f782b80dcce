// The copies between screen rows and the off-screen area, for both boards.
#include "display/offscreen.h"

namespace wd {

void CopyOffscreenRows(GranulePos top, uint16_t store, uint16_t width, uint16_t rows,
                       CopyDirection direction) {
  const bool toStore = direction == CopyDirection::kToStore;
  if (SingleBank()) {
    // PR0A = 10h maps rows 512..767 below window offset 8000h and the store above it, as the two
    // banks do; a row above 512 and its store bytes take a bank write for each read and each
    // write, the screen's granule for the screen byte and 10h for the store's.
    constexpr uint32_t kUpperRows = uint32_t{kUpperHalfGranule} * kGranuleBytes;
    uint32_t at = top.Address();
    uint8_t bank = static_cast<uint8_t>(top.Granule());
    for (uint16_t r = 0; r < rows;
         ++r, at += kRowBytes, store = static_cast<uint16_t>(store + width)) {
      if (at >= kUpperRows) {
        if (bank != kOffscreenGranule) SetBankRegisterA(kOffscreenGranule);
        bank = kOffscreenGranule;
        const uint16_t screen = static_cast<uint16_t>(at - kUpperRows);
        const uint16_t n = static_cast<uint16_t>(rows - r);
        if (toStore) {
          platform::WindowCopyRows(screen, kRowBytes, store, width, n, width);
        } else {
          platform::WindowCopyRows(store, width, screen, kRowBytes, n, width);
        }
        break;
      }
      // A row lies in one granule: rows start on 128-byte boundaries.
      const uint8_t granule = static_cast<uint8_t>(at / kGranuleBytes);
      const uint16_t screen = static_cast<uint16_t>(at % kGranuleBytes);
      for (uint16_t i = 0; i < width; ++i) {
        const uint8_t from = toStore ? granule : kOffscreenGranule;
        const uint8_t to = toStore ? kOffscreenGranule : granule;
        if (bank != from) SetBankRegisterA(from);
        const uint8_t v =
            platform::WindowRead(static_cast<uint16_t>((toStore ? screen : store) + i));
        SetBankRegisterA(to);
        bank = to;
        platform::WindowWrite(static_cast<uint16_t>((toStore ? store : screen) + i), v);
      }
    }
    if (bank != top.Granule()) SetBankRegisterA(static_cast<uint8_t>(top.Granule()));
    return;
  }
  // Two banks: the rows of each PR0B setting as one run of copies.
  GranulePos row = top;
  for (uint16_t r = 0; r < rows;) {
    if (r > 0) row.Down();
    const uint16_t left = static_cast<uint16_t>(rows - r);
    const uint16_t n = left < row.RowsBeforeStep() ? left : row.RowsBeforeStep();
    if (toStore) {
      platform::WindowCopyRows(row.Offset(), kRowBytes, store, width, n, width);
    } else {
      platform::WindowCopyRows(store, width, row.Offset(), kRowBytes, n, width);
    }
    row.DownWithin(static_cast<uint16_t>(n - 1));
    store = static_cast<uint16_t>(store + n * width);
    r = static_cast<uint16_t>(r + n);
  }
}

}  // namespace wd
