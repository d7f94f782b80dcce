// The midpoint walk of the driver's circles and the order of an outline point's eight
// reflections, written once. The per-pixel outline and the filled circle (shapes/oval.h), the
// stand-in adapter's batched octant runs and the 16-bit binding's octant loop all walk and
// reflect through it, so that a change here changes every circle the driver draws.
// Freestanding: the image build compiles it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

// The circle's tie rule: 0, a decision term of 0 steps to the south-east (b drops); 1, it steps
// east. The reflections' order: 0, as kReflectionOrder lists them; 1, the other way round. Only
// the build that tests these one homes sets them to 1.
#ifndef WD_CIRCLE_TIE_GOES_EAST
#define WD_CIRCLE_TIE_GOES_EAST 0
#endif
#ifndef WD_CIRCLE_REFLECTIONS_REVERSED
#define WD_CIRCLE_REFLECTIONS_REVERSED 0
#endif

namespace wd {

// The walk of radius r over one octant, from the point (a, b) = (0, r) towards the diagonal,
// with a 16-bit decision term from 1 - r: each step adds 1 to a and, when the rule says so
// (the term 0 or above), takes 1 from b; the term then grows by 2(a - b) + 5, else by 2a + 3,
// with a and b as they were before the step. The walk visits every point with a <= b: it ends
// on the diagonal, visiting it, or just past it.
template <bool kTieGoesEast>
struct CircleRuleOf {
  // Whether the step after a point whose decision term is `decision` lowers b.
  [[gnu::always_inline]] static constexpr bool TakesSouthEast(int16_t decision) {
    if constexpr (kTieGoesEast) {
      return decision > 0;
    } else {
      return decision >= 0;
    }
  }

  // The walk at a point: a, b and the decision term. A loop visits the point, ends when
  // EndsHere(), takes Step() (true when it lowered b) and ends when Past().
  struct Walker {
    int16_t a, b, decision;

    explicit constexpr Walker(int16_t r) : a(0), b(r), decision(static_cast<int16_t>(1 - r)) {}
    // A point on the diagonal after the first is the last, with no step from it.
    [[gnu::always_inline]] constexpr bool EndsHere() const { return a == b && a != 0; }
    [[gnu::always_inline]] constexpr bool Step() {
      const bool drops = TakesSouthEast(decision);
      if (drops) {
        decision = static_cast<int16_t>(decision + 2 * (a - b) + 5);
        b = static_cast<int16_t>(b - 1);
      } else {
        decision = static_cast<int16_t>(decision + 2 * a + 3);
      }
      a = static_cast<int16_t>(a + 1);
      return drops;
    }
    [[gnu::always_inline]] constexpr bool Past() const { return a > b; }
  };

  // point() at each point of the walk; after each point but a last one on the diagonal,
  // southEast() when the step lowers b, then east() for the step of a every step takes.
  template <class Point, class SouthEast, class East>
  [[gnu::always_inline]] static inline void Walk(int16_t r, Point&& point, SouthEast&& southEast,
                                                 East&& east) {
    for (Walker w(r);;) {
      point();
      if (w.EndsHere()) return;
      if (w.Step()) southEast();
      east();
      if (w.Past()) return;
    }
  }
};

// The rule every circle of the driver follows.
using CircleRule = CircleRuleOf<WD_CIRCLE_TIE_GOES_EAST != 0>;

// The four offsets a reflection of the octant point (a, b) takes across and down from the
// centre, each pushed outwards by a wide oval's shift across or a tall oval's shift down.
enum Reflected : uint8_t { kPlusA = 0, kMinusA = 1, kPlusB = 2, kMinusB = 3 };

// The eight reflections in the outline's order, each as its offset down times 4 plus its offset
// across: (a, b), (b, a), (b, -a), (-b, -a), (-b, a), (a, -b), (-a, -b), (-a, b) from the centre.
namespace detail {
inline constexpr uint8_t kReflectionTable[8] = {
    kPlusB * 4 + kPlusA,  kPlusA * 4 + kPlusB,  kMinusA * 4 + kPlusB,  kMinusA * 4 + kMinusB,
    kPlusA * 4 + kMinusB, kMinusB * 4 + kPlusA, kMinusB * 4 + kMinusA, kPlusB * 4 + kMinusA};
constexpr uint8_t ReflectionAt(size_t i) {
  return kReflectionTable[WD_CIRCLE_REFLECTIONS_REVERSED ? 7 - i : i];
}
}  // namespace detail

inline constexpr uint8_t kReflectionOrder[8] = {detail::ReflectionAt(0), detail::ReflectionAt(1),
                                                detail::ReflectionAt(2), detail::ReflectionAt(3),
                                                detail::ReflectionAt(4), detail::ReflectionAt(5),
                                                detail::ReflectionAt(6), detail::ReflectionAt(7)};

// The offset a Reflected value stands for, for the point (a, b) and the shift s: a or b, plus
// s, negated for kMinusA and kMinusB.
[[gnu::always_inline]] constexpr int32_t ReflectedOffsetOf(unsigned which, int32_t a, int32_t b,
                                                           int32_t s) {
  const int32_t v = ((which & 2) != 0 ? b : a) + s;
  return (which & 1) != 0 ? -v : v;
}
template <Reflected kWhich>
[[gnu::always_inline]] constexpr int32_t ReflectedOffset(int32_t a, int32_t b, int32_t s) {
  return ReflectedOffsetOf(kWhich, a, b, s);
}

}  // namespace wd
