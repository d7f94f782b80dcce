// The one Bresenham walk of the driver's lines, with the sinks that consume its pixels: the
// rasterizers plot them (lines/), the span table records them (raster/span_table.h), and the
// dash decorator masks them for the dashed lines.
#pragma once

#include <cstdint>
#include <utility>

#include "driver/line_step.h"
#include "driver/word_math.h"

namespace wd {

// Mask bytes of the dash pattern, indexed by the dash phase 0..3: two pixels on, two off.
inline constexpr uint8_t kDashPattern[4] = {0xFF, 0xFF, 0x00, 0x00};

// A stretch of a walk: its steps first..last, numbered from 0 at the walk's first pixel (the
// left or top end); empty when first > last.
struct WalkSteps {
  int32_t first;
  int32_t last;
};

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

// The walk along one major axis, from its lower end: x when kAlongX, else y. Only the steps
// `steps` are taken; the walk starts at steps.first with the minor coordinate and error term the
// whole walk has there.
template <bool kAlongX, class Sink>
inline void WalkAlong(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t major, int32_t minor,
                      WalkSteps steps, Sink& sink) {
  const WalkState w = StartWalk<kAlongX>(x0, y0, x1, y1, major, minor, steps.first);
  const int32_t step = w.step, straight = w.straight, diagonal = w.diagonal;
  int32_t error = w.error;
  int32_t x = w.x, y = w.y;
  for (int32_t left = steps.last - steps.first;; --left) {
    sink(x, y, uint8_t{0xFF});
    if (left == 0) return;
    LineRule::Step(
        error, straight, diagonal,
        [&] {
          if constexpr (kAlongX) {
            ++x;
          } else {
            ++y;
          }
        },
        [&] {
          if constexpr (kAlongX) {
            y += step;
          } else {
            x += step;
          }
        });
  }
}

}  // namespace detail

// Every pixel of the line between two points, both ends included, handed to
// sink(x, y, pattern) with pattern FFh. x is the major axis when |dx| >= |dy|, y otherwise; the
// walk runs from the left or the top end, whichever order the points come in; the minor axis
// steps as LineRule says (when the error term is above 0, so a tie takes the straight step), and
// an exact diagonal steps both axes on every pixel. The error terms are 32-bit, for lines of any
// 16-bit extent. With `steps`, only those steps of the walk are taken, and nothing is done when it
// is empty.
template <class Sink>
inline void WalkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, WalkSteps steps, Sink&& sink) {
  if (steps.first > steps.last) return;
  const int32_t adx = Abs32(x1 - x0);
  const int32_t ady = Abs32(y1 - y0);
  if (adx >= ady) {
    detail::WalkAlong<true>(x0, y0, x1, y1, adx, ady, steps, sink);
  } else {
    detail::WalkAlong<false>(x0, y0, x1, y1, ady, adx, steps, sink);
  }
}

template <class Sink>
inline void WalkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Sink&& sink) {
  const int32_t adx = Abs32(x1 - x0);
  const int32_t ady = Abs32(y1 - y0);
  WalkLine(x0, y0, x1, y1, WalkSteps{0, Max32(adx, ady)}, sink);
}

// The steps of the walk from (x0, y0) to (x1, y1) whose major coordinate lies within the box's
// extent along the major axis, [left, right] for x or [top, bottom] for y: no pixel of another
// step can lie in the box.
inline WalkSteps StepsAcross(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t left,
                             int32_t top, int32_t right, int32_t bottom) {
  const int32_t adx = Abs32(x1 - x0);
  const int32_t ady = Abs32(y1 - y0);
  const bool alongX = adx >= ady;
  const int32_t start = alongX ? Min32(x0, x1) : Min32(y0, y1);
  const int32_t lo = alongX ? left : top;
  const int32_t hi = alongX ? right : bottom;
  return {Max32(0, lo - start), Min32(Max32(adx, ady), hi - start)};
}

// A sink that ANDs the dash pattern into each pattern it passes on: two pixels on, two off,
// counted from the walk's first pixel. Every pixel is still passed on, those off with 00h.
template <class Sink>
class Dashed {
 public:
  // `firstStep` is the number of the walk's step the first pixel passed on belongs to, for a
  // walk that starts further along the line.
  explicit Dashed(Sink& inner, int32_t firstStep = 0)
      : inner_(inner), phase_(static_cast<unsigned>(firstStep) & 3) {}
  void operator()(int32_t x, int32_t y, uint8_t pattern) {
    inner_(x, y, static_cast<uint8_t>(pattern & kDashPattern[phase_]));
    phase_ = (phase_ + 1) & 3;
  }

 private:
  Sink& inner_;
  unsigned phase_;
};

}  // namespace wd
