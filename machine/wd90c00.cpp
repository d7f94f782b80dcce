// The WD90C00 extension's bank mapping: the display addresses that PR0A, PR0B and PR1 give the
// two halves of the window, on a dual-bank board and on one whose second bank does not map.
#include "machine/adapter.h"

namespace wd::machine {

void Adapter::DecodeBanks() {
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
