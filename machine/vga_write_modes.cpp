// The VGA core's latched combine: write modes 0-3 with rotation, set/reset, the function and the
// bit mask, and read mode 1's colour compare.
#include "machine/adapter.h"

namespace wd::machine {

uint32_t Adapter::CombineGeneral(uint8_t value) const {
  const uint32_t latch = Bits(latch_);
  uint32_t data;
  uint32_t bitMask = Bits(bitMask32_);
  const uint32_t esr = Bits(enableSetReset32_);
  const uint8_t rotated =
      rotate_ ? static_cast<uint8_t>((value >> rotate_) | (value << (8 - rotate_))) : value;
  switch (writeMode_) {
    case 0:
      data = (Spread(rotated) & ~esr) | (Bits(setReset32_) & esr);
      break;
    case 1:
      return latch;
    case 2:
      data = PlaneBits(value);
      break;
    default:  // 3
      bitMask &= Spread(rotated);
      data = Bits(setReset32_);
      break;
  }
  switch (function_) {
    case 1:
      data &= latch;
      break;
    case 2:
      data |= latch;
      break;
    case 3:
      data ^= latch;
      break;
    default:
      break;
  }
  return (data & bitMask) | (latch & ~bitMask);
}

void Adapter::WriteOtherPath(uint32_t addr, uint8_t value) {
  const uint32_t latch = Bits(latch_);
  uint32_t data;
  switch (writePath_) {
    case WritePath::kReplace:
      data = Apply<WritePath::kReplace>(latch, Spread(value), ~0u);
      break;
    case WritePath::kAnd:
      data = Apply<WritePath::kAnd>(latch, Spread(value), ~0u);
      break;
    default:
      data = CombineGeneral(value);
      break;
  }
  uint32_t& cell = mem_[addr];
  cell ^= (data ^ cell) & Bits(mapMask32_);
}

uint8_t Adapter::ColorCompare(uint32_t cell) const {
  // Read mode 1: a bit is 1 where the pixel's planes selected by Color Don't Care match the
  // Color Compare register.
  const uint8_t care = gc_[Gc::kColorDontCare] & 0x0F;
  const uint8_t want = gc_[Gc::kColorCompare] & care;
  uint8_t result = 0xFF;
  for (int p = 0; p < 4; ++p) {
    if (!(care & (1u << p))) continue;
    const uint8_t plane = static_cast<uint8_t>(cell >> (8 * p));
    result &= (want & (1u << p)) ? plane : static_cast<uint8_t>(~plane);
  }
  return result;
}

}  // namespace wd::machine
