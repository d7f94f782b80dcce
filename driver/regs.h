// The processor registers an interrupt service takes and gives, as one record: the driver fills
// one for int 21h and int 10h, the 16-bit build's assembly loads and stores it around the
// interrupt (by the offsets image/binding asserts), and the stand-in's DOS and video BIOS take
// and give it. Freestanding: both builds and the stand-in include it.
#pragma once

#include <cstdint>

namespace wd {

struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
  uint16_t ds = 0, es = 0;
  bool carry = false;

  constexpr uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  constexpr uint8_t al() const { return static_cast<uint8_t>(ax); }
  constexpr uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  constexpr uint8_t bl() const { return static_cast<uint8_t>(bx); }
  constexpr uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  constexpr uint8_t dl() const { return static_cast<uint8_t>(dx); }
};

}  // namespace wd
