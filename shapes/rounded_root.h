// The integer square roots of the arcs: RoundedRoot, and ScaleToRadius built on the same
// rounding.
#pragma once

#include <cstdint>

namespace wd {

// The integer g >= 1 with g(g - 1) <= n < g(g + 1): the square root rounded to the nearest
// integer, and 1 for 0. Newton's iteration from a power-of-two starting estimate, at most
// 14 steps; defined for n below 32,767 * 32,768 and safe (it ends, and never divides by 0) for
// any 32-bit n.
inline uint32_t RoundedRoot(uint32_t n) {
  uint32_t g = n >= 65536 ? 32768 : n >= 16384 ? 128 : n >= 1024 ? 32 : n >= 64 ? 8 : 2;
  for (int step = 0; step < 14; ++step) {
    uint32_t next = (n / g + g + 1) / 2;
    if (next == 0) next = 1;
    if (next == g) break;
    g = next;
  }
  return g;
}

// |v| * rho / length rounded to the nearest integer, halves away from zero, with the sign of v.
// 2|v|rho is an unsigned 32-bit product; length is at least 1.
inline int32_t ScaleToRadius(int32_t v, int32_t rho, uint32_t length) {
  const uint32_t magnitude = v < 0 ? static_cast<uint32_t>(-v) : static_cast<uint32_t>(v);
  const uint32_t doubled = 2u * magnitude * static_cast<uint32_t>(rho);
  const int32_t rounded = static_cast<int32_t>((doubled / length + 1) / 2);
  return v < 0 ? -rounded : rounded;
}

}  // namespace wd
