// Processor registers as the stand-in's services see them: the interrupt services take and give
// their arguments in registers, and the call frame of an entry lives at SS:SP.
#pragma once

#include <cstdint>

namespace wd::machine {

struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0;
  uint16_t ds = 0, es = 0;
  bool carry = false;

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx); }
};

inline constexpr uint16_t kFlagsAtStart = 0x0202;  // interrupts enabled, direction up

// The registers that persist between calls: code, data and stack segments, the stack pointer,
// the result registers of a far call and the flags.
struct Cpu {
  uint16_t cs = 0, ds = 0, es = 0, ss = 0, sp = 0;
  uint16_t ax = 0, dx = 0;
  uint16_t flags = kFlagsAtStart;
};

}  // namespace wd::machine
