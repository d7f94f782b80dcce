// The copies between screen rows and the off-screen area (the arrow's save-under, the region
// store), through the latches in write mode 1: the one place that maps both at once.
//
// With two banks, PR0B maps the screen rows from their first byte's granule and PR0A = 10h the
// off-screen area above window offset 8000h. With one bank for the whole window, PR0A = 10h maps
// both for rows 512..767; for a row above them PR0A alternates between the screen's granule and
// the store's for every byte: the latches keep the byte read across the bank write. Callers set
// the preset, keep the rows on the screen and end with ResetBanks.
#pragma once

#include <cstdint>

#include "display/addressing.h"

namespace wd {

enum class CopyDirection : uint8_t { kToStore, kFromStore };

// Maps the screen byte at (x, y) and the off-screen area, and returns the screen byte's position.
inline GranulePos BeginOffscreenCopy(int x, int y) {
  const GranulePos top = AddressPixelGranule(x, y);
  if (!SingleBank()) SetBankRegisterA(kOffscreenGranule);
  return top;
}

// The same for a position recorded from BeginOffscreenCopy.
inline GranulePos ResumeOffscreenCopy(uint16_t granule, uint16_t offset) {
  const GranulePos top = GranulePos::Select(granule, offset);
  if (!SingleBank()) SetBankRegisterA(kOffscreenGranule);
  return top;
}

// Copies `rows` rows of `width` bytes between the screen from `top` down (rows 128 bytes apart)
// and the store at window offset `store` under PR0A = kOffscreenGranule (rows `width` apart), in
// `direction`: for each row and byte, left to right and top down, a read of one end and a write of
// the other. The mapping BeginOffscreenCopy made of `top` is in force again on return.
void CopyOffscreenRows(GranulePos top, uint16_t store, uint16_t width, uint16_t rows,
                       CopyDirection direction);

}  // namespace wd
