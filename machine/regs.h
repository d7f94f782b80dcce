// Processor registers as the stand-in's services see them: the interrupt services take and give
// their arguments in registers, and the call frame of an entry lives at SS:SP.
#pragma once

#include <cstdint>

#include "driver/regs.h"

namespace wd::machine {

// The record the driver's platform calls and the stand-in's services share.
using Regs = wd::Regs;

inline constexpr uint16_t kFlagsAtStart = 0x0202;  // interrupts enabled, direction up

// The registers that persist between calls: code, data and stack segments, the stack pointer,
// the result registers of a far call and the flags.
struct Cpu {
  uint16_t cs = 0, ds = 0, es = 0, ss = 0, sp = 0;
  uint16_t ax = 0, dx = 0;
  uint16_t flags = kFlagsAtStart;
};

}  // namespace wd::machine
