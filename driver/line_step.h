// The step of the driver's Bresenham walks, written once: which error term takes the minor step
// (the tie rule), the step itself over sinks for the two axes, and the counts of minor steps a
// stretch of the walk takes. The per-pixel walk (raster/line_walk.h), the stand-in adapter's
// batched line runs and the 16-bit binding's line loops all step through it, so that a change of
// the rule here changes every line the driver draws. With them, the walk's state at any of its
// steps, for walks cut short or split at rows 511/512. Freestanding: the image build compiles it.
#pragma once

#include <cstdint>
#include <utility>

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

  // The error term's part of one step of the walk after a pixel, whose major step the caller
  // takes: returns whether the step is a minor one too, the error term then growing by
  // diagonal, else by straight. E may be a 16-bit word, which wraps.
  template <class E>
  [[gnu::always_inline]] static constexpr bool Step(E& error, E straight, E diagonal) {
    if (TakesMinor(error)) {
      error = static_cast<E>(error + diagonal);
      return true;
    }
    error = static_cast<E>(error + straight);
    return false;
  }
};

// The rule every line of the driver follows.
using LineRule = LineRuleOf<WD_LINE_TIE_TAKES_MINOR != 0>;

namespace detail {

// The minor steps among the first k steps of a walk with extents major >= minor, and the first
// step after which it has taken m >= 1 minor steps: the counts of the line rule.
template <class U>
constexpr U MinorStepsIn(U major, U minor, U k) {
  return LineRule::MinorStepsIn<U>(major, minor, k);
}
constexpr uint32_t FirstStepWithMinor(uint32_t major, uint32_t minor, uint32_t m) {
  return LineRule::FirstStepWithMinor(major, minor, m);
}

// A walk along one major axis (x when kAlongX, else y) at one of its steps: the pixel, the minor
// step (+1 or -1), the increments and the error term the step's test reads.
struct WalkState {
  int32_t x, y;
  int32_t step;
  int32_t straight, diagonal, error;
};

// The walk taken on by k steps, `stepped` of them minor ones (MinorStepsIn): each step adds
// `straight` to the error term and each minor step takes 2 * major more off it. Computed modulo
// 2^32: the products can pass 32 bits for 16-bit extents, the error term they give never does.
template <bool kAlongX>
inline void AdvanceWalk(WalkState& w, int32_t k, int32_t stepped) {
  w.error = static_cast<int32_t>(static_cast<uint32_t>(w.error) +
                                 static_cast<uint32_t>(k) * static_cast<uint32_t>(w.straight) +
                                 static_cast<uint32_t>(stepped) *
                                     static_cast<uint32_t>(w.diagonal - w.straight));
  const int32_t across = stepped * w.step;
  w.x += kAlongX ? k : across;
  w.y += kAlongX ? across : k;
}

// The walk from the lower end of the major axis, at step `first` (0 for its first pixel).
template <bool kAlongX>
inline WalkState StartWalk(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t major,
                           int32_t minor, int32_t first) {
  if (kAlongX ? x0 > x1 : y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  WalkState w{x0,
              y0,
              kAlongX ? (y0 <= y1 ? 1 : -1) : (x0 <= x1 ? 1 : -1),
              2 * minor,
              2 * minor - 2 * major,
              2 * minor - major};
  if (first > 0) {
    // The count of minor steps needs 64 bits.
    const uint64_t stepped = MinorStepsIn<uint64_t>(
        static_cast<uint64_t>(major), static_cast<uint64_t>(minor), static_cast<uint64_t>(first));
    AdvanceWalk<kAlongX>(w, first, static_cast<int32_t>(stepped));
  }
  return w;
}

}  // namespace detail

}  // namespace wd
