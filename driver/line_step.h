// The step of the driver's Bresenham walks, written once: which error term takes the minor step
// (the tie rule), the step itself over sinks for the two axes, and the counts of minor steps a
// stretch of the walk takes. The per-pixel walk (raster/line_walk.h), the stand-in adapter's
// batched line runs and the 16-bit binding's line loops all step through it, so that a change of
// the rule here changes every line the driver draws. Freestanding: the image build compiles it.
#pragma once

#include <cstdint>

// The tie rule: 0, the minor axis steps when the error term is above 0 (a tie takes the straight
// step); 1, when it is 0 or above. Only the build that tests this one home sets it to 1.
#ifndef WD_LINE_TIE_TAKES_MINOR
#define WD_LINE_TIE_TAKES_MINOR 0
#endif

namespace wd {

// A walk with extents major >= minor starts with the error term 2 * minor - major; every step
// adds 2 * minor to it and every minor step takes 2 * major off it.
template <bool kTieTakesMinor>
struct LineRuleOf {
  // Whether the step after a pixel whose error term is `error` is a minor one. E may be a 16-bit
  // word.
  template <class E>
  [[gnu::always_inline]] static constexpr bool TakesMinor(E error) {
    if constexpr (kTieTakesMinor) {
      return error >= 0;
    } else {
      return error > 0;
    }
  }

  // The minor steps among the first k steps of a walk with extents major >= minor. The rule
  // keeps the error term in (2 * minor - 2 * major, 2 * minor] (or [.., ..) when a tie takes the
  // minor step), which gives ceil((2 * minor * k - major) / (2 * major)) of them (or
  // floor((2 * minor * k + major) / (2 * major))). U is wide enough for 2 * minor * k: 64 bits
  // for any 16-bit extent, 32 for lines on the screen.
  template <class U>
  static constexpr U MinorStepsIn(U major, U minor, U k) {
    return (2 * minor * k + major - (kTieTakesMinor ? 0 : 1)) / (2 * major);
  }

  // The first step after which a walk with extents major >= minor > 0 has taken m >= 1 minor
  // steps: the least k with MinorStepsIn(k) >= m, i.e. 2 * minor * k > major * (2 * m - 1) (or
  // >= when a tie takes the minor step). For lines on the screen (32 bits).
  static constexpr uint32_t FirstStepWithMinor(uint32_t major, uint32_t minor, uint32_t m) {
    return (major * (2 * m - 1) + 2 * minor - (kTieTakesMinor ? 1 : 0)) / (2 * minor);
  }

  // One step of the walk after a pixel: major() takes the major step, then minor() the minor
  // step and the error term grows by diagonal, or it grows by straight. E may be a 16-bit word,
  // which wraps.
  template <class E, class Major, class Minor>
  [[gnu::always_inline]] static inline void Step(E& error, E straight, E diagonal, Major&& major,
                                                 Minor&& minor) {
    major();
    if (TakesMinor(error)) {
      minor();
      error = static_cast<E>(error + diagonal);
    } else {
      error = static_cast<E>(error + straight);
    }
  }
};

// The rule every line of the driver follows.
using LineRule = LineRuleOf<WD_LINE_TIE_TAKES_MINOR != 0>;

}  // namespace wd
