// Pixel addressing through the 64 KB window and the two bank registers, the latched write and
// the pixel plots. Callers pass screen coordinates (x 0..1023, y 0..767); nothing here checks
// them.
#pragma once

#include <array>
#include <cstdint>

#include "display/registers.h"
#include "driver/platform.h"
#include "driver/variables.h"

namespace wd {

inline constexpr std::array<uint16_t, 768> kRowOffsetTable = [] {
  std::array<uint16_t, 768> t{};
  for (int y = 0; y < 768; ++y) t[y] = static_cast<uint16_t>(y * 128);
  return t;
}();

inline constexpr uint8_t kLeftEdgeMask[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
inline constexpr uint8_t kRightEdgeMask[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
inline constexpr uint8_t kPixelMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

inline constexpr uint8_t kUpperHalfGranule = 0x10;
inline constexpr uint16_t kGranuleBytes = 0x1000;

// Each bank-register write is one 16-bit write: index in the low byte, value in the high byte.
inline void SetBankRegisterA(uint8_t value) {
  platform::Out16(kGcIndexPort, static_cast<uint16_t>(kGcPR0A | (value << 8)));
}
inline void SetBankRegisterB(uint8_t value) {
  platform::Out16(kGcIndexPort, static_cast<uint16_t>(kGcPR0B | (value << 8)));
}

inline void ResetBanks() {
  DisplayVars().BankState = kBankLower;
  SetBankRegisterB(0);
  SetBankRegisterA(0);
}

inline void SelectLowerHalf() {
  if (DisplayVars().BankState == kBankLower) return;
  ResetBanks();
}

inline void SelectUpperHalf() {
  if (DisplayVars().BankState == kBankUpper) return;
  DisplayVars().BankState = kBankUpper;
  SetBankRegisterB(kUpperHalfGranule);
}

// Selects the half for row y. Rows 256..511 are always reached in the lower half.
inline void SelectHalfForRow(int y) {
  if (y >= 512) {
    if (DisplayVars().BankState != kBankUpper) SelectUpperHalf();
  } else if (DisplayVars().BankState != kBankLower) {
    SelectLowerHalf();
  }
}

// Selects the half for row y and returns the window offset of the byte holding (x, y).
inline uint16_t AddressPixel(int x, int y) {
  SelectHalfForRow(y);
  return static_cast<uint16_t>(kRowOffsetTable[y] + (static_cast<unsigned>(x) >> 3));
}

struct GranuleAddress {
  uint16_t granule;
  uint16_t offset;  // 0..FFFh within the granule
};

// Programs PR0B with the granule of the byte holding (x, y); BankState is not changed.
inline GranuleAddress AddressPixelGranule(int x, int y) {
  const uint32_t a =
      (y >= 512 ? 0x10000u : 0u) + kRowOffsetTable[y] + (static_cast<unsigned>(x) >> 3);
  const GranuleAddress g{static_cast<uint16_t>(a / kGranuleBytes),
                         static_cast<uint16_t>(a % kGranuleBytes)};
  SetBankRegisterB(static_cast<uint8_t>(g.granule));
  return g;
}

// Read the byte to load the latches, then write the mask: the set bits take the colour through
// the function in the planes the map mask enables.
inline void LatchedWrite(uint16_t offset, uint8_t mask) {
  (void)platform::WindowRead(offset);
  platform::WindowWrite(offset, mask);
}

// `count` latched writes of one mask at offsets offset, offset + step, offset + 2 * step, ...
// (wrapping within the window): the same reads and writes, in the same order, as that many
// LatchedWrite calls, made as one run (a span's whole bytes with step 1, a column's with 128).
inline void LatchedWriteRun(uint16_t offset, uint16_t count, uint16_t step, uint8_t mask) {
  platform::WindowLatchedRun(offset, count, step, mask);
}

// PresetDraw, with the window as the target of the writes that follow.
inline void BeginPlot() { PresetDraw(); }

// Sets pixel (x, y) as PlotPixel does but without the preset.
inline void PlotPixelFast(int x, int y) { LatchedWrite(AddressPixel(x, y), kPixelMask[x & 7]); }

inline void PlotPixel(int x, int y) {
  PresetDraw();
  PlotPixelFast(x, y);
}

}  // namespace wd
