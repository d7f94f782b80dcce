// The one Bresenham walk of the driver's lines, with the sinks that consume its pixels: the
// rasterizers plot them (lines/), the span table records them (raster/span_table.h), and the
// dash decorator masks them for the dashed lines.
#pragma once

#include <cstdint>
#include <utility>

#include "driver/word_math.h"

namespace wd {

// Mask bytes of the dash pattern, indexed by the dash phase 0..3: two pixels on, two off.
inline constexpr uint8_t kDashPattern[4] = {0xFF, 0xFF, 0x00, 0x00};

namespace detail {

// The walk along one major axis, from its lower end: x when kAlongX, else y.
template <bool kAlongX, class Sink>
inline void WalkAlong(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t major, int32_t minor,
                      Sink& sink) {
  if (kAlongX ? x0 > x1 : y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int32_t step = kAlongX ? (y0 <= y1 ? 1 : -1) : (x0 <= x1 ? 1 : -1);
  const int32_t straight = 2 * minor;
  const int32_t diagonal = 2 * minor - 2 * major;
  int32_t error = 2 * minor - major;
  int32_t x = x0, y = y0;
  for (int32_t left = major;; --left) {
    sink(x, y, uint8_t{0xFF});
    if (left == 0) return;
    if constexpr (kAlongX) {
      ++x;
    } else {
      ++y;
    }
    if (error > 0) {
      if constexpr (kAlongX) {
        y += step;
      } else {
        x += step;
      }
      error += diagonal;
    } else {
      error += straight;
    }
  }
}

}  // namespace detail

// Every pixel of the line between two points, both ends included, handed to
// sink(x, y, pattern) with pattern FFh. x is the major axis when |dx| >= |dy|, y otherwise; the
// walk runs from the left or the top end, whichever order the points come in; the minor axis
// steps when the error term is above 0, so a tie takes the straight step, and an exact diagonal
// steps both axes on every pixel. The error terms are 32-bit, for lines of any 16-bit extent.
template <class Sink>
inline void WalkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Sink&& sink) {
  const int32_t adx = Abs32(x1 - x0);
  const int32_t ady = Abs32(y1 - y0);
  if (adx >= ady) {
    detail::WalkAlong<true>(x0, y0, x1, y1, adx, ady, sink);
  } else {
    detail::WalkAlong<false>(x0, y0, x1, y1, ady, adx, sink);
  }
}

// A sink that ANDs the dash pattern into each pattern it passes on: two pixels on, two off,
// counted from the walk's first pixel. Every pixel is still passed on, those off with 00h.
template <class Sink>
class Dashed {
 public:
  explicit Dashed(Sink& inner) : inner_(inner) {}
  void operator()(int32_t x, int32_t y, uint8_t pattern) {
    inner_(x, y, static_cast<uint8_t>(pattern & kDashPattern[phase_]));
    phase_ = (phase_ + 1) & 3;
  }

 private:
  Sink& inner_;
  unsigned phase_ = 0;
};

}  // namespace wd
