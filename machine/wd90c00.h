// The WD90C00 extension of the VGA core: the graphics controller indices from PR0A on (PR0A,
// PR0B, PR1, PR2-PR4 and the lock, PR5), which the core hands over. The lock, the bank mapping
// (the display addresses that PR0A, PR0B and PR1 give the two halves of the window) and both
// board behaviours are here: the WD90C00 with two bank registers, and a board whose second bank
// register does not map (`.machine second-bank=no`, DOSBox's Paradise adapter).
//
// Inline, for the core's register writes (machine/vga_registers.cpp) and reset: a bank register
// is written at every change of half, and the chip's part of that write costs no call.
#pragma once

#include "machine/adapter.h"

namespace wd::machine {

inline void Adapter::ResetExtension() {
  if (banks_ == Banks::kSingleBank) gc_[Gc::kPR1] = kSingleBankPR1;
  heldGranule_ = 0;
}

inline bool Adapter::AcceptExtension(uint8_t index, uint8_t& value) {
  // PR0A through PR4 accept writes only while PR5 holds the unlock code.
  if (index <= Gc::kPR4 && !Unlocked()) return false;
  if (index == Gc::kPR1 && banks_ == Banks::kSingleBank) {
    // Only the dual-bank bit is writable; setting it holds the window where PR0A put it.
    value = static_cast<uint8_t>(kSingleBankPR1 | (value & kPR1DualBank));
    if (DualBank(value) && !DualBank(gc_[index])) heldGranule_ = gc_[Gc::kPR0A];
  }
  return true;
}

inline uint8_t Adapter::ReadExtension(uint8_t index) const {
  // While locked, PR0A through PR4 read FFh on the WD90C00 and 0 on the single-bank board.
  if (index <= Gc::kPR4 && !Unlocked()) return banks_ == Banks::kSingleBank ? 0x00 : 0xFF;
  return gc_[index];
}

inline void Adapter::DecodeExtension(uint8_t index) {
  if (index == Gc::kPR0A || index == Gc::kPR0B || index == Gc::kPR1) DecodeBanks();
}

inline void Adapter::DecodeBanks() {
  if (banks_ == Banks::kSingleBank) {
    // One bank for the whole window: PR0A's granule, or the one held since PR1 bit 3 was set;
    // display memory wraps at 128 KB. A window that runs across the wrap is marked, and every
    // access through it wraps.
    const uint8_t granule = DualBank(gc_[Gc::kPR1]) ? heldGranule_ : gc_[Gc::kPR0A];
    const uint32_t base = (granule * kGranuleBytes) % kSingleBankWrap;
    bankBase_[0] = AsWord(base);
    bankBase_[1] = AsWord(base);
    wrapMask_ = base + 0x10000u > kSingleBankWrap ? kSingleBankWrap - 1u : 0xFFFFFFFFu;
    return;
  }
  // Banks count 4 KB granules. With PR1's dual-bank bit, PR0B maps the window's lower 32 KB and
  // PR0A the upper 32 KB; otherwise PR0A maps the whole window.
  const uint32_t a = BankBase(gc_[Gc::kPR0A]);
  const uint32_t b = BankBase(gc_[Gc::kPR0B]);
  const bool dual = DualBank(gc_[Gc::kPR1]);
  bankBase_[0] = AsWord(dual ? b : a);
  bankBase_[1] = AsWord(a);
}

}  // namespace wd::machine
