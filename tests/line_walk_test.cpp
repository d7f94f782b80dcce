// The one line walk: the pixels and their order against the plain reference walk, over seeded
// random lines of every direction and extent, and the dash decorator's pattern.
#include "raster/line_walk.h"

#include <gtest/gtest.h>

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
