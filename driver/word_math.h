// Small arithmetic helpers, each with its width in its name: the 16-bit forms wrap as the host's
// words do (a processor's 16-bit add or subtract), the 32-bit forms are exact for any sum or
// difference of words.
#pragma once

#include <cstdint>

namespace wd {

// v truncated to a signed word, as a 16-bit register keeps it.
constexpr int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
constexpr int16_t Add16(int32_t a, int32_t b) { return Wrap16(a + b); }
constexpr int16_t Sub16(int32_t a, int32_t b) { return Wrap16(a - b); }
// |v| as an unsigned word: 32768 for -32768, the one value whose negation does not fit.
constexpr uint16_t Magnitude16(int16_t v) {
  return static_cast<uint16_t>(v < 0 ? -int32_t{v} : int32_t{v});
}
constexpr int16_t Min16(int16_t a, int16_t b) { return a < b ? a : b; }
constexpr int16_t Max16(int16_t a, int16_t b) { return a > b ? a : b; }
// v held at the limits of a signed word.
constexpr int16_t Clamp16(int32_t v) {
  return v > INT16_MAX ? int16_t{INT16_MAX} : v < INT16_MIN ? int16_t{INT16_MIN} : Wrap16(v);
}
constexpr bool FitsInt16(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

constexpr int32_t Abs32(int32_t v) { return v < 0 ? -v : v; }
constexpr int32_t Min32(int32_t a, int32_t b) { return a < b ? a : b; }
constexpr int32_t Max32(int32_t a, int32_t b) { return a > b ? a : b; }

}  // namespace wd
