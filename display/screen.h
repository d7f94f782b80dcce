// The geometry of the screen in display memory, named once: the row of 128 bytes, the two halves
// the window shows, the granules of the bank registers, the masks of a pixel within its byte and
// the off-screen areas below the visible rows.
#pragma once

#include <array>
#include <cstdint>

#include "driver/adapter_registers.h"
#include "driver/draw_state.h"

namespace wd {

// Each plane holds a row of 1024 pixels in 128 bytes, bit 7 of a byte the leftmost pixel.
inline constexpr uint16_t kRowBytes = 128;
inline constexpr int kScreenRows = kMaxY + 1;
inline constexpr int kScreenRowBytes = (kMaxX + 1) / 8;
static_assert(kScreenRowBytes == kRowBytes);

// The window shows 512 rows. The lower half shows rows 0..511, the upper half rows 256..767,
// with row 512 at window offset 0; a row step that carries out of the 16-bit window offset has
// crossed between row 511 and row 512.
inline constexpr int kFirstUpperRow = 512;

inline constexpr std::array<uint16_t, kScreenRows> kRowOffsetTable = [] {
  std::array<uint16_t, kScreenRows> t{};
  for (int y = 0; y < kScreenRows; ++y) t[y] = static_cast<uint16_t>(y * kRowBytes);
  return t;
}();

// Indexed by x AND 7: pixels i..7, pixels 0..i, pixel i alone.
inline constexpr uint8_t kLeftEdgeMask[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
inline constexpr uint8_t kRightEdgeMask[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
inline constexpr uint8_t kPixelMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// The bank registers count display memory in granules of 4 KB; a half of the window is 8 of
// them, and the upper half starts at granule 10h (display byte 10000h, row 512).
using vga::kGranuleBytes;
inline constexpr uint16_t kHalfWindowBytes = 0x8000;
inline constexpr uint8_t kGranulesPerHalfWindow = kHalfWindowBytes / kGranuleBytes;
inline constexpr uint8_t kUpperHalfGranule = 0x10;
// With one bank for the whole window, PR0A = 08h shows display bytes 8000h..17FFFh: rows
// 256..767.
inline constexpr uint8_t kSingleBankUpperGranule = 0x08;

// Off-screen display memory, rows 768 and beyond, reached through the window's upper 32 KB while
// PR0A holds 10h (display byte = 10h granules + window offset): the arrow cursor's save-under and
// the region store.
inline constexpr uint8_t kOffscreenGranule = 0x10;
inline constexpr uint16_t kArrowSaveOffset = 0x80C8;    // plane byte 180C8h
inline constexpr uint16_t kRegionStoreOffset = 0x80E8;  // plane byte 180E8h
inline constexpr uint16_t kRegionStoreBytes = 32536;    // up to plane byte 1FFFFh
static_assert(uint32_t{kOffscreenGranule} * kGranuleBytes + kArrowSaveOffset >=
              uint32_t{kScreenRows} * kRowBytes);

}  // namespace wd
