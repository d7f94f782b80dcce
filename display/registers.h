// The fixed register presets every drawing routine uses, and writes of an indexed register.
#pragma once

#include <cstdint>

#include "driver/adapter_registers.h"
#include "driver/platform.h"
#include "driver/variables.h"

namespace wd {

// The ports, indices and fields the driver shares with the adapter, by their one set of names.
using namespace vga;

// Index then value, as two byte writes.
inline void WriteGc(uint8_t index, uint8_t value) {
  platform::Out8(Port::kGcIndex, index);
  platform::Out8(Port::kGcData, value);
}
inline void WriteSeq(uint8_t index, uint8_t value) {
  platform::Out8(Port::kSeqIndex, index);
  platform::Out8(Port::kSeqData, value);
}

// Drawing in the current colour and raster operation; relies on write mode 0 being in force.
inline void PresetDraw() {
  WriteSeq(Seq::kMapMask, DisplayVars().PlaneMask);
  WriteGc(Gc::kDataRotate, DisplayVars().RasterOp);
}
// Inverting.
inline void PresetXor() { WriteGc(Gc::kDataRotate, kRasterXor); }
// The resting state: write mode 0, OR.
inline void PresetDefault() {
  WriteGc(Gc::kGraphicsMode, kWriteMode0);
  WriteGc(Gc::kDataRotate, kRasterOr);
}
// Copying bytes of all four planes through the latches.
inline void PresetLatchCopy() {
  WriteGc(Gc::kGraphicsMode, kWriteMode1);
  WriteSeq(Seq::kMapMask, kAllPlanes);
}
inline void EnableAllPlanes() { WriteSeq(Seq::kMapMask, kAllPlanes); }
// Clearing to colour 0: write mode 0, AND, all planes.
inline void PresetErase() {
  WriteGc(Gc::kGraphicsMode, kWriteMode0);
  WriteGc(Gc::kDataRotate, kRasterAnd);
  WriteSeq(Seq::kMapMask, kAllPlanes);
}

}  // namespace wd
