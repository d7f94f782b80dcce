// A far pointer into the host's memory: offset and segment words.
#pragma once

#include <cstdint>

#include "driver/platform.h"

namespace wd {

struct FarPtr {
  uint16_t off = 0;
  uint16_t seg = 0;

  // The sum wraps at 16 bits and never carries into seg: Plus(2) on offset FFFFh gives 0001h in
  // the same segment.
  constexpr FarPtr Plus(uint16_t n) const { return {static_cast<uint16_t>(off + n), seg}; }
  // Offset 0 in a nonzero segment is not null.
  constexpr bool IsNull() const { return off == 0 && seg == 0; }

  uint8_t Byte(uint16_t i = 0) const {
    return platform::Peek8(seg, static_cast<uint16_t>(off + i));
  }
  uint16_t Word(uint16_t i = 0) const {
    return platform::Peek16(seg, static_cast<uint16_t>(off + i));
  }
  // Const because the write changes the memory pointed at, not the pointer.
  void SetByte(uint8_t v) const { platform::Poke8(seg, off, v); }
  void SetWord(uint16_t v) const { platform::Poke16(seg, off, v); }
  void SetWordAt(uint16_t i, uint16_t v) const {
    platform::Poke16(seg, static_cast<uint16_t>(off + i), v);
  }
};

}  // namespace wd
