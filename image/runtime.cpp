// The arithmetic helpers the compiler calls in 16-bit code: 64-bit division and remainder.
#include <cstdint>

#include "image/runtime_arith.h"

using wd::runtime::SignedDivMod;
using wd::runtime::UnsignedDivMod;

extern "C" {
uint64_t __udivdi3(uint64_t n, uint64_t d) { return UnsignedDivMod(n, d).quotient; }
uint64_t __umoddi3(uint64_t n, uint64_t d) { return UnsignedDivMod(n, d).remainder; }
int64_t __divdi3(int64_t n, int64_t d) { return static_cast<int64_t>(SignedDivMod(n, d).quotient); }
int64_t __moddi3(int64_t n, int64_t d) {
  return static_cast<int64_t>(SignedDivMod(n, d).remainder);
}
}
