// Adapter ports, register indices and the fixed register presets every drawing routine uses.
#pragma once

#include <cstdint>

#include "driver/platform.h"
#include "driver/variables.h"

namespace wd {

inline constexpr uint16_t kSeqIndexPort = 0x3C4;
inline constexpr uint16_t kSeqDataPort = 0x3C5;
inline constexpr uint16_t kGcIndexPort = 0x3CE;
inline constexpr uint16_t kGcDataPort = 0x3CF;

inline constexpr uint8_t kSeqMapMask = 0x02;
inline constexpr uint8_t kGcFunctionSelect = 0x03;
inline constexpr uint8_t kGcReadMapSelect = 0x04;
inline constexpr uint8_t kGcGraphicsMode = 0x05;
inline constexpr uint8_t kGcPR0A = 0x09;
inline constexpr uint8_t kGcPR0B = 0x0A;
inline constexpr uint8_t kGcPR1 = 0x0B;
inline constexpr uint8_t kGcPR5 = 0x0F;

inline constexpr uint8_t kWriteMode0 = 0x00;
inline constexpr uint8_t kWriteMode1 = 0x01;
inline constexpr uint8_t kAllPlanes = 0x0F;
inline constexpr uint8_t kPR1EnablePR0B = 0x08;
inline constexpr uint8_t kPR5Unlock = 0x05;

// Index then value, as two byte writes.
inline void WriteGc(uint8_t index, uint8_t value) {
  platform::Out8(kGcIndexPort, index);
  platform::Out8(kGcDataPort, value);
}
inline void WriteSeq(uint8_t index, uint8_t value) {
  platform::Out8(kSeqIndexPort, index);
  platform::Out8(kSeqDataPort, value);
}

// Drawing in the current colour and raster operation; relies on write mode 0 being in force.
inline void PresetDraw() {
  WriteSeq(kSeqMapMask, DisplayVars().PlaneMask);
  WriteGc(kGcFunctionSelect, DisplayVars().RasterOp);
}
// Inverting.
inline void PresetXor() { WriteGc(kGcFunctionSelect, kRasterXor); }
// The resting state: write mode 0, OR.
inline void PresetDefault() {
  WriteGc(kGcGraphicsMode, kWriteMode0);
  WriteGc(kGcFunctionSelect, kRasterOr);
}
// Copying bytes of all four planes through the latches.
inline void PresetLatchCopy() {
  WriteGc(kGcGraphicsMode, kWriteMode1);
  WriteSeq(kSeqMapMask, kAllPlanes);
}
inline void EnableAllPlanes() { WriteSeq(kSeqMapMask, kAllPlanes); }
// Clearing to colour 0: write mode 0, AND, all planes.
inline void PresetErase() {
  WriteGc(kGcGraphicsMode, kWriteMode0);
  WriteGc(kGcFunctionSelect, kRasterAnd);
  WriteSeq(kSeqMapMask, kAllPlanes);
}

}  // namespace wd
