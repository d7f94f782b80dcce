// The one line walk: the pixels and their order against the plain reference walk, over seeded
// random lines of every direction and extent, and the dash decorator's pattern.
#include "raster/line_walk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "support/reference_raster.h"

namespace wd::test {
namespace {

using Walk = std::vector<std::pair<int, int>>;

struct Recorded {
  Walk pixels;
  std::vector<uint8_t> patterns;
  void operator()(int32_t x, int32_t y, uint8_t pattern) {
    pixels.push_back({static_cast<int>(x), static_cast<int>(y)});
    patterns.push_back(pattern);
  }
};

TEST(LineWalk, VisitsTheReferencePixelsInOrder) {
  std::mt19937 rng(14);
  for (int i = 0; i < 4000; ++i) {
    // Short lines in every direction, and lines of the full 16-bit extent the cut walk gets.
    const int span = i % 64 == 0 ? 70000 : 40;
    std::uniform_int_distribution<int> d(-span, span);
    const int x0 = d(rng), y0 = d(rng), x1 = d(rng), y1 = d(rng);
    Recorded r;
    WalkLine(x0, y0, x1, y1, r);
    ASSERT_EQ(r.pixels, ReferenceWalk(x0, y0, x1, y1)) << x0 << "," << y0 << " " << x1 << "," << y1;
    ASSERT_EQ(r.patterns, std::vector<uint8_t>(r.pixels.size(), 0xFF));
  }
}

// The step counts a line split between the window's halves is cut by, against the reference
// walk of every line on a grid of extents: the minor steps among the first k steps, and the
// first step after which m minor steps have been taken.
TEST(LineWalk, MinorStepCountsAreThoseOfTheWalk) {
  for (int major = 1; major <= 70; ++major) {
    for (int minor = 1; minor < major; ++minor) {
      const Walk walk = ReferenceWalk(0, 0, major, minor);
      int m = 0;
      for (int k = 0; k <= major; ++k) {
        ASSERT_EQ(detail::MinorStepsIn<uint32_t>(major, minor, k),
                  static_cast<uint32_t>(walk[k].second))
            << major << "," << minor << " step " << k;
        if (walk[k].second > m) {
          m = walk[k].second;
          ASSERT_EQ(detail::FirstStepWithMinor(major, minor, m), static_cast<uint32_t>(k))
              << major << "," << minor << " minor " << m;
        }
      }
    }
  }
}

// A walk that starts further along takes exactly the full walk's pixels of those steps, with
// the minor coordinate the full walk has there: lines of the full 16-bit extent, the screen or
// a small box as the range, and the dash phase counted from the line's first pixel.
TEST(LineWalk, StepsAcrossABoxAreThoseOfTheWholeWalk) {
  std::mt19937 rng(27);
  struct Box {
    int left, top, right, bottom;
  };
  for (int i = 0; i < 3000; ++i) {
    const int span = i % 3 == 0 ? 70000 : i % 3 == 1 ? 2000 : 20;
    std::uniform_int_distribution<int> d(-span, span);
    const int x0 = d(rng), y0 = d(rng), x1 = d(rng), y1 = d(rng);
    std::uniform_int_distribution<int> corner(-span, span), size(0, 1100);
    const Box box = i % 2 ? Box{0, 0, 1023, 767} : [&] {
      const int l = corner(rng), t = corner(rng);
      return Box{l, t, l + size(rng), t + size(rng)};
    }();
    const Walk whole = ReferenceWalk(x0, y0, x1, y1);
    const bool alongX = std::abs(x1 - x0) >= std::abs(y1 - y0);
    Walk want;
    std::vector<uint8_t> wantPatterns;
    for (size_t k = 0; k < whole.size(); ++k) {
      const int major = alongX ? whole[k].first : whole[k].second;
      if (major < (alongX ? box.left : box.top) || major > (alongX ? box.right : box.bottom))
        continue;
      want.push_back(whole[k]);
      wantPatterns.push_back(k % 4 < 2 ? 0xFF : 0);
    }
    const WalkSteps steps = StepsAcross(x0, y0, x1, y1, box.left, box.top, box.right, box.bottom);
    Recorded r;
    Dashed dashed(r, steps.first);
    WalkLine(x0, y0, x1, y1, steps, dashed);
    ASSERT_EQ(r.pixels, want) << x0 << "," << y0 << " " << x1 << "," << y1;
    ASSERT_EQ(r.patterns, wantPatterns) << x0 << "," << y0 << " " << x1 << "," << y1;
  }
}

TEST(LineWalk, TieRuleAndEndPointExchange) {
  struct Case {
    int x0, y0, x1, y1;
    Walk want;
  };
  const Case cases[] = {
      {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {4, 2, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {0, 0, 2, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
      {3, 0, 0, 3, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
      {5, 3, 5, 3, {{5, 3}}},
  };
  for (const Case& c : cases) {
    Recorded r;
    WalkLine(c.x0, c.y0, c.x1, c.y1, r);
    EXPECT_EQ(r.pixels, c.want) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
  }
}

TEST(LineWalk, DashedPassesEveryPixelWithTwoOnTwoOff) {
  Recorded r;
  Dashed dashed(r);
  WalkLine(9, 0, 0, 0, dashed);
  ASSERT_EQ(r.pixels.size(), 10u);
  EXPECT_EQ(r.pixels.front(), (std::pair<int, int>{0, 0}));
  EXPECT_EQ(r.patterns, (std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace wd::test
