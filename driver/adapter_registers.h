// The adapter's ports, register indices and register fields, named once: the driver programs
// the adapter with these, the stand-in decodes its registers with them, and the command line's
// register trace spells them out. Freestanding, for both builds of the driver and the stand-in.
#pragma once

#include <cstdint>

namespace wd::vga {

// Graphics controller indices, standard and WD90C00.
namespace Gc {
inline constexpr uint8_t kSetReset = 0x00;
inline constexpr uint8_t kEnableSetReset = 0x01;
inline constexpr uint8_t kColorCompare = 0x02;
inline constexpr uint8_t kDataRotate = 0x03;
inline constexpr uint8_t kReadMapSelect = 0x04;
inline constexpr uint8_t kGraphicsMode = 0x05;
inline constexpr uint8_t kMiscellaneous = 0x06;
inline constexpr uint8_t kColorDontCare = 0x07;
inline constexpr uint8_t kBitMask = 0x08;
inline constexpr uint8_t kPR0A = 0x09;
inline constexpr uint8_t kPR0B = 0x0A;
inline constexpr uint8_t kPR1 = 0x0B;
inline constexpr uint8_t kPR2 = 0x0C;
inline constexpr uint8_t kPR3 = 0x0D;
inline constexpr uint8_t kPR4 = 0x0E;
inline constexpr uint8_t kPR5 = 0x0F;
}  // namespace Gc

namespace Seq {
inline constexpr uint8_t kMapMask = 0x02;
}

namespace Port {
inline constexpr uint16_t kSeqIndex = 0x3C4;
inline constexpr uint16_t kSeqData = 0x3C5;
inline constexpr uint16_t kGcIndex = 0x3CE;
inline constexpr uint16_t kGcData = 0x3CF;
}  // namespace Port

// Fields of the Graphics Mode, Map Mask and PR registers.
inline constexpr uint8_t kWriteMode0 = 0x00;
inline constexpr uint8_t kWriteMode1 = 0x01;
inline constexpr uint8_t kGraphicsModeWriteMask = 0x03;
inline constexpr uint8_t kGraphicsModeReadMode1 = 0x08;
inline constexpr uint8_t kAllPlanes = 0x0F;
inline constexpr uint8_t kPR1DualBank = 0x08;  // PR0B serves window offsets 0000h-7FFFh
inline constexpr uint8_t kPR5UnlockValue = 0x05;
inline constexpr uint8_t kPR5UnlockMask = 0x07;
inline constexpr uint16_t kGranuleBytes = 0x1000;  // what a bank register counts

// The sequencer decodes its index modulo 8, the graphics controller modulo 16.
inline constexpr uint8_t kSeqIndexMask = 0x07;
inline constexpr uint8_t kGcIndexMask = 0x0F;

// Data Rotate / Function Select: the rotation count and the function, 0 replace, 1 AND, 2 OR,
// 3 XOR.
constexpr uint8_t RotateCount(uint8_t dataRotate) { return dataRotate & 0x07; }
constexpr uint8_t FunctionCode(uint8_t dataRotate) { return (dataRotate >> 3) & 0x03; }

// Read Map Select: the plane that read mode 0 returns.
constexpr uint8_t ReadMap(uint8_t readMapSelect) { return readMapSelect & 0x03; }

// Graphics Mode: the write mode, and read mode 1 (colour compare).
constexpr uint8_t WriteMode(uint8_t graphicsMode) { return graphicsMode & kGraphicsModeWriteMask; }
constexpr bool ReadMode1(uint8_t graphicsMode) {
  return (graphicsMode & kGraphicsModeReadMode1) != 0;
}

// PR0A and PR0B: the display address a bank register maps, in 4 KB granules of 7 bits.
constexpr uint8_t BankGranule(uint8_t bank) { return bank & 0x7F; }
constexpr uint32_t BankBase(uint8_t bank) { return BankGranule(bank) * kGranuleBytes; }

// PR1: PR0B serves window offsets 0000h-7FFFh and PR0A 8000h-FFFFh; otherwise PR0A the whole.
constexpr bool DualBank(uint8_t pr1) { return (pr1 & kPR1DualBank) != 0; }

// PR5: PR0A to PR4 take writes while it holds the unlock code.
constexpr bool UnlocksExtensions(uint8_t pr5) { return (pr5 & kPR5UnlockMask) == kPR5UnlockValue; }

}  // namespace wd::vga
