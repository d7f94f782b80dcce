// The one Bresenham walk of the driver's lines, with the sinks that consume its pixels: the
// rasterizers plot them (lines/), the span table records them (raster/span_table.h), and the
// dash decorator masks them for the dashed lines.
#pragma once

#include <cstdint>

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
    if constexpr (kAlongX) {
      ++x;
    } else {
      ++y;
    }
    if (LineRule::Step(error, straight, diagonal)) {
      if constexpr (kAlongX) {
        y += step;
      } else {
        x += step;
      }
    }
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
