// Variables of the display layer: the bank selection and the board's banking, the colour's plane
// mask, the raster operation, the colour map and the capture buffer's segment.
#pragma once

#include <cstdint>

namespace wd {

enum : uint8_t { kBankLower = 0, kBankUpper = 1, kBankUnset = 2 };
// SingleBank's value on a board with one bank: the high byte of what the upper half XORs into
// the row offsets.
inline constexpr uint8_t kSingleBank = 0x80;
inline constexpr uint8_t kRasterOr = 0x10;
inline constexpr uint8_t kRasterXor = 0x18;
inline constexpr uint8_t kRasterAnd = 0x08;

struct DisplayState {
  uint8_t BankState = kBankLower;
  uint8_t PlaneMask = 0xFF;
  uint8_t RasterOp = kRasterOr;
  // 0 while the window is banked in two halves (PR0B below 8000h, PR0A above); kSingleBank from
  // the mode set-up that found the second bank register not mapping until CloseGraphics: the
  // window is then banked through PR0A alone.
  uint8_t SingleBank = 0;
  uint8_t ColorMap[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // Segment word of the CaptureBuffer, 0 = no buffer; CaptureBufferUpper is its offset 2000h.
  uint16_t CaptureBufferSeg = 0;
};

}  // namespace wd
