// The 64-bit division helpers of the 16-bit image against the compiler's own arithmetic: a
// table of edge values, every pair of them, then a seeded run of random operands of every
// width.
#include "image/runtime_arith.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace wd::runtime {
namespace {

// Holds UnsignedDivMod and SignedDivMod to the quotient and remainder of the built-in / and %
// operators. CheckUnsigned and CheckSigned do the comparing, fed first with pairs from a table of
// edge values and then with a seeded random run. A zero divisor and kMin / -1, which the built-in
// operators leave undefined, get fixed expected answers in the last test.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

const std::vector<uint64_t> kEdges = {0,
                                      1,
                                      2,
                                      3,
                                      7,
                                      10,
                                      0x7F,
                                      0x80,
                                      0xFF,
                                      0x7FFF,
                                      0x8000,
                                      0xFFFF,
                                      0x10000,
                                      0x7FFFFFFF,
                                      0x80000000,
                                      0xFFFFFFFF,
                                      0x100000000,
                                      0x100000001,
                                      0x123456789ABCDEF0,
                                      0x7FFFFFFFFFFFFFFF,
                                      0x8000000000000000,
                                      0x8000000000000001,
                                      0xFFFFFFFF00000000,
                                      0xFFFFFFFFFFFFFFFE,
                                      0xFFFFFFFFFFFFFFFF};

// The divisor must not be zero, because n / d is evaluated here too. A failed ASSERT leaves only
// this helper, so the calling loop goes on with its next operands.
void CheckUnsigned(uint64_t n, uint64_t d) {
  const DivMod64 r = UnsignedDivMod(n, d);
  ASSERT_EQ(r.quotient, n / d) << n << " / " << d;
  ASSERT_EQ(r.remainder, n % d) << n << " % " << d;
}

void CheckSigned(int64_t n, int64_t d) {
  if (n == kMin && d == -1) return;  // overflows; checked on its own below
  const DivMod64 r = SignedDivMod(n, d);
  ASSERT_EQ(static_cast<int64_t>(r.quotient), n / d) << n << " / " << d;
  // Built-in division truncates toward zero and the remainder takes the dividend's sign: -7 / 2 is
  // -3 with remainder -1, not -4 with 1.
  ASSERT_EQ(static_cast<int64_t>(r.remainder), n % d) << n << " % " << d;
}

TEST(RuntimeArith, EveryPairOfEdgeValues) {
  for (const uint64_t n : kEdges) {
    for (const uint64_t d : kEdges) {
      if (d != 0) CheckUnsigned(n, d);
      // Each value and its two's-complement negation, taken in unsigned arithmetic so that the
      // smallest value negates to itself instead of overflowing.
      const int64_t sn = static_cast<int64_t>(n), sd = static_cast<int64_t>(d);
      const int64_t nn = static_cast<int64_t>(0 - n), nd = static_cast<int64_t>(0 - d);
      for (const int64_t a : {sn, nn})
        for (const int64_t b : {sd, nd})
          if (b != 0) CheckSigned(a, b);
    }
  }
}

TEST(RuntimeArith, SeededOperandsOfEveryWidth) {
  std::mt19937_64 rng(20240521);
  for (int i = 0; i < 200000; ++i) {
    // The random shift of 0 to 63 varies the width: a shift of 60 leaves at most 4 significant
    // bits, and long shifts can leave 0, hence the test of d below.
    const uint64_t n = rng() >> (rng() % 64);
    uint64_t d = rng() >> (rng() % 64);
    if (d == 0) d = 1;
    CheckUnsigned(n, d);
    CheckSigned(static_cast<int64_t>(n), static_cast<int64_t>(d));
    CheckSigned(-static_cast<int64_t>(n >> 1), static_cast<int64_t>(d));
    // Halving keeps the value negatable and the low bit keeps it from zero: 8 becomes 5, then -5.
    CheckSigned(static_cast<int64_t>(n), -static_cast<int64_t>(d >> 1 | 1));
  }
}

// What the processor would trap on, the helpers end on with a defined answer.
TEST(RuntimeArith, DivisorZeroAndTheOverflowingQuotientEnd) {
  const DivMod64 zero = UnsignedDivMod(12345, 0);
  EXPECT_EQ(zero.quotient, ~uint64_t{0});
  EXPECT_EQ(zero.remainder, 12345u);
  // The true quotient, 2^63, is one above kMax; its bit pattern read as signed is kMin again.
  const DivMod64 overflow = SignedDivMod(kMin, -1);
  EXPECT_EQ(static_cast<int64_t>(overflow.quotient), kMin);
  EXPECT_EQ(overflow.remainder, 0u);
  EXPECT_EQ(static_cast<int64_t>(SignedDivMod(kMax, kMin).quotient), 0);
  EXPECT_EQ(static_cast<int64_t>(SignedDivMod(kMin, kMax).quotient), -1);
}

}  // namespace
}  // namespace wd::runtime
