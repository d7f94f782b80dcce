// 64-bit division by shifts and subtractions, for the 16-bit image, where the compiler calls
// helpers for it (__udivdi3 and its kin, image/runtime.cpp) and no runtime library supplies them:
// those of a 32-bit runtime assume a protected-mode flat address space. Written with shifts by
// a constant only, which the compiler makes inline, so that it calls no helper itself; the
// hosted tests check it against the compiler's own arithmetic.
#pragma once

#include <cstdint>

namespace wd::runtime {

struct DivMod64 {
  uint64_t quotient;
  uint64_t remainder;
};

// Binary long division, one quotient bit a step. A divisor of 0 gives a quotient of all ones
// and the dividend as the remainder (the processor would trap; this ends). Operands that both
// fit in 32 bits, as most of the driver's do, take the processor's own 32-bit division instead
// of the 64 steps.
inline DivMod64 UnsignedDivMod(uint64_t n, uint64_t d) {
  if ((n >> 32) == 0 && (d >> 32) == 0 && d != 0) {
    const uint32_t n32 = static_cast<uint32_t>(n), d32 = static_cast<uint32_t>(d);
    return {n32 / d32, n32 % d32};
  }
  uint64_t q = 0, r = 0;
  for (int i = 0; i < 64; ++i) {
    r = (r << 1) | (n >> 63);
    n <<= 1;
    q <<= 1;
    if (r >= d) {
      r -= d;
      q |= 1;
    }
  }
  return {q, r};
}

inline uint64_t Magnitude(int64_t v) {
  return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}
inline int64_t WithSign(uint64_t magnitude, bool negative) {
  return static_cast<int64_t>(negative ? uint64_t{0} - magnitude : magnitude);
}

// Truncating toward zero: the remainder has the dividend's sign. INT64_MIN / -1 wraps to
// INT64_MIN.
inline DivMod64 SignedDivMod(int64_t n, int64_t d) {
  const DivMod64 m = UnsignedDivMod(Magnitude(n), Magnitude(d));
  return {static_cast<uint64_t>(WithSign(m.quotient, (n < 0) != (d < 0))),
          static_cast<uint64_t>(WithSign(m.remainder, n < 0))};
}

}  // namespace wd::runtime
