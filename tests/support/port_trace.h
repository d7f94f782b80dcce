// Port writes as the adapter's trace records them, spelt with the machine's port and register
// names, and the traces of the driver's register presets and bank selections.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "machine/adapter.h"

namespace wd::test {

using machine::PortWrite;

// A register written as its index and then its value, two byte writes.
inline std::vector<PortWrite> GcWrite(uint8_t index, uint8_t value) {
  return {{machine::Port::kGcIndex, 8, index}, {machine::Port::kGcData, 8, value}};
}
inline std::vector<PortWrite> SeqWrite(uint8_t index, uint8_t value) {
  return {{machine::Port::kSeqIndex, 8, index}, {machine::Port::kSeqData, 8, value}};
}
// A bank register written in one 16-bit write: the index in the low byte, the value in the high.
constexpr PortWrite BankWrite(uint8_t index, uint8_t value) {
  return {machine::Port::kGcIndex, 16, static_cast<uint16_t>(index | value << 8)};
}

inline std::vector<PortWrite> Join(std::initializer_list<std::vector<PortWrite>> parts) {
  std::vector<PortWrite> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The presets: the current colour's planes and raster operation; inverting; the resting state;
// copying through the latches; all planes; clearing to colour 0.
inline std::vector<PortWrite> PresetDrawTrace(uint8_t planeMask, uint8_t rasterOp) {
  return Join(
      {SeqWrite(machine::Seq::kMapMask, planeMask), GcWrite(machine::Gc::kDataRotate, rasterOp)});
}
inline const std::vector<PortWrite> kPresetXorTrace = GcWrite(machine::Gc::kDataRotate, 0x18);
inline const std::vector<PortWrite> kPresetDefaultTrace =
    Join({GcWrite(machine::Gc::kGraphicsMode, 0x00), GcWrite(machine::Gc::kDataRotate, 0x10)});
inline const std::vector<PortWrite> kPresetLatchCopyTrace =
    Join({GcWrite(machine::Gc::kGraphicsMode, 0x01), SeqWrite(machine::Seq::kMapMask, 0x0F)});
inline const std::vector<PortWrite> kEnableAllPlanesTrace = SeqWrite(machine::Seq::kMapMask, 0x0F);
inline const std::vector<PortWrite> kPresetEraseTrace =
    Join({GcWrite(machine::Gc::kGraphicsMode, 0x00), GcWrite(machine::Gc::kDataRotate, 0x08),
          SeqWrite(machine::Seq::kMapMask, 0x0F)});

// The bank selections: the upper half (PR0B 10h), and ResetBanks (PR0B 0, then PR0A 0).
inline constexpr PortWrite kSelectUpperTrace = BankWrite(machine::Gc::kPR0B, 0x10);
inline const std::vector<PortWrite> kResetBanksTrace = {BankWrite(machine::Gc::kPR0B, 0),
                                                        BankWrite(machine::Gc::kPR0A, 0)};

}  // namespace wd::test
