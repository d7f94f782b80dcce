// Each drawing rule has one home: built as it is, and built again with the rule flipped in that
// home alone (the rule-flip build, WD_RULE_FLIPPED: a tie of the line walk takes the minor step,
// a tie of the circle walk steps east, an outline point's reflections come the other way round),
// the native driver and WD1024.EXE draw solid, dashed and cut lines, outlines and filled circles
// exactly as a plain reference with the same rules says. A path
// that kept a copy of its own (the adapter's line runs, the 16-bit binding's loops) would keep
// the old rule in the flipped build and fail here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "driver/entry_table.h"
#include "host/cpu_runner.h"
#include "host/harness.h"
#include "host/load_module.h"
#include "machine/pc.h"

#ifndef WD_RULE_FLIPPED
#define WD_RULE_FLIPPED 0
#endif

namespace wd::test {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// The rules as this build of the driver has them.
constexpr bool kTieTakesMinor = WD_RULE_FLIPPED != 0;
constexpr bool kCircleTieGoesEast = WD_RULE_FLIPPED != 0;
constexpr bool kReflectionsReversed = WD_RULE_FLIPPED != 0;

// The line's pixels in walk order on an unbounded plane: along x when |dx| >= |dy| from the
// left end, else along y from the top end; the minor axis steps when the error term is above 0,
// or at 0 too when a tie takes the minor step.
std::vector<std::pair<int, int>> Walk(int x0, int y0, int x1, int y1, bool tieTakesMinor) {
  std::vector<std::pair<int, int>> out;
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const bool alongX = dx >= dy;
  if (alongX ? x0 > x1 : y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const int major = alongX ? dx : dy, minor = alongX ? dy : dx;
  const int step = alongX ? (y1 >= y0 ? 1 : -1) : (x1 >= x0 ? 1 : -1);
  int e = 2 * minor - major;
  int x = x0, y = y0;
  for (int i = 0; i <= major; ++i) {
    out.push_back({x, y});
    const bool stepMinor = tieTakesMinor ? e >= 0 : e > 0;
    e += stepMinor ? 2 * minor - 2 * major : 2 * minor;
    (alongX ? x : y) += 1;
    if (stepMinor) (alongX ? y : x) += step;
  }
  return out;
}

bool OnScreen(const std::pair<int, int>& p) {
  return p.first >= 0 && p.first < 1024 && p.second >= 0 && p.second < 768;
}

Pixels LinePixels(const int* l, bool dashed, bool tieTakesMinor) {
  Pixels s;
  const auto walk = Walk(l[0], l[1], l[2], l[3], tieTakesMinor);
  for (size_t i = 0; i < walk.size(); ++i) {
    if ((!dashed || i % 4 < 2) && OnScreen(walk[i])) s.insert(walk[i]);
  }
  return s;
}

// Lines with ties along their walks (an even major extent and a minor one of half of it, and
// others), in every direction, across rows 511/512, and lines off the screen at both ends (drawn
// through a clip window larger than the screen: the cut walk).
constexpr int kLines[][4] = {
    {10, 10, 20, 15},     {20, 25, 10, 30},     {30, 40, 34, 48},      {44, 60, 40, 52},
    {100, 100, 160, 130}, {200, 500, 260, 530}, {300, 530, 340, 490},  {401, 480, 409, 560},
    {600, 700, 500, 650}, {700, 100, 710, 200}, {800, 300, 1000, 302}, {5, 760, 1017, 5},
    {900, 505, 903, 519}, {512, 300, 513, 700}, {17, 400, 23, 403},    {1000, 767, 0, 251}};
constexpr int kCutLines[][4] = {{-300, -200, 1400, 900}, {1400, -50, -90, 800},
                                {-100, 500, 300, 520},   {1000, 900, 1100, -60},
                                {-50, 700, 1070, 756},   {600, -100, 640, 1000}};

// The points (a, b) of the octant walk of radius r from (0, r) while a <= b, with a flag for
// each step that lowers b: the decision term from 1 - r grows by 2a + 3, or by 2(a - b) + 5
// when b drops, which it does when the term is 0 or above (above 0 when a tie steps east).
struct Point {
  int a, b;
  bool dropsB;
};
std::vector<Point> CircleWalk(int r, bool tieGoesEast) {
  std::vector<Point> points;
  int a = 0, b = r, d = 1 - r;
  while (a <= b) {
    const bool drop = tieGoesEast ? d > 0 : d >= 0;
    points.push_back({a, b, drop});
    d += drop ? 2 * (a - b) + 5 : 2 * a + 3;
    if (drop) --b;
    ++a;
  }
  return points;
}

// The outline's pixel writes in order: each point's eight reflections, the right-hand ones
// pushed sx right and the left-hand ones left, the lower ones sy down and the upper ones up.
std::vector<std::pair<int, int>> OutlineWrites(int cx, int cy, int r, int sx, int sy,
                                               bool tieGoesEast, bool reversed) {
  std::vector<std::pair<int, int>> writes;
  for (const Point& p : CircleWalk(r, tieGoesEast)) {
    const int a = p.a, b = p.b;
    std::vector<std::pair<int, int>> eight = {
        {a + sx, b + sy},  {b + sx, a + sy},  {b + sx, -a - sy},  {-b - sx, -a - sy},
        {-b - sx, a + sy}, {a + sx, -b - sy}, {-a - sx, -b - sy}, {-a - sx, b + sy}};
    if (reversed) std::reverse(eight.begin(), eight.end());
    for (const auto& [dx, dy] : eight) writes.push_back({cx + dx, cy + dy});
  }
  return writes;
}

// An oval of radii rx, ry around (cx, cy), outlined as the driver draws one: a circle of the
// smaller radius r, its halves pushed apart by d = |rx - ry|, the two straight sides between.
struct Oval {
  int cx, cy, rx, ry;
};

Pixels OutlinePixels(const Oval& o, bool tieGoesEast, bool reversed) {
  const int r = std::min(o.rx, o.ry), d = std::abs(o.rx - o.ry);
  const bool wide = o.rx > o.ry;
  Pixels s;
  for (const auto& p :
       OutlineWrites(o.cx, o.cy, r, wide ? d : 0, wide ? 0 : d, tieGoesEast, reversed)) {
    if (OnScreen(p)) s.insert(p);
  }
  for (const int side : {-1, 1}) {
    const int l[4] = {wide ? o.cx - d : o.cx + side * r, wide ? o.cy + side * r : o.cy - d,
                      wide ? o.cx + d : o.cx + side * r, wide ? o.cy + side * r : o.cy + d};
    if (d != 0) s.merge(LinePixels(l, false, false));
  }
  return s;
}

// A filled circle: for each point, the rows a above and below the centre across -b..b, and for
// each step that lowers b, the rows b above and below across -a..a.
Pixels FilledPixels(const Oval& o, bool tieGoesEast) {
  Pixels s;
  const auto span = [&](int y, int w) {
    for (int x = o.cx - w; x <= o.cx + w; ++x) {
      if (OnScreen({x, y})) s.insert({x, y});
    }
  };
  for (const Point& p : CircleWalk(o.rx, tieGoesEast)) {
    span(o.cy + p.a, p.b);
    span(o.cy - p.a, p.b);
    if (p.dropsB) {
      span(o.cy + p.b, p.a);
      span(o.cy - p.b, p.a);
    }
  }
  return s;
}

// Circles and ovals inside the screen (the outline's batched run), across rows 511/512, and
// partly off the screen (the outline point by point).
constexpr Oval kOvals[] = {{512, 300, 40, 40},  {100, 200, 3, 3},   {300, 300, 1, 1},
                           {700, 520, 9, 9},    {400, 505, 25, 25}, {-20, 510, 60, 60},
                           {1000, 700, 90, 90}, {600, 150, 47, 30}, {200, 600, 12, 33},
                           {850, 511, 20, 6},   {60, 100, 2, 2},    {900, 300, 17, 17}};

class Screen {
 public:
  explicit Screen(host::DriverKind kind) {
    if (kind == host::DriverKind::kImage) module_ = host::ReadExe(kImagePath);
    harness_ = host::MakeHarness(pc_, kind, kind == host::DriverKind::kImage ? &module_ : nullptr);
    harness_->Handshake();
    const host::FarAddr capSeg = harness_->Alloc(2), status = harness_->Alloc(1);
    harness_->Invoke(Slot::OpenGraphics, capSeg, 1, status);
    EXPECT_EQ(harness_->ReadByte(status), 0);
    harness_->Invoke(Slot::SetOrigin, 0, 0);
  }

  host::Harness& harness() { return *harness_; }

  // The lit pixels within the box, cleared after reading.
  Pixels Take(int x0, int y0, int x1, int y1) {
    Pixels lit;
    for (int y = std::max(0, std::min(y0, y1)); y <= std::min(767, std::max(y0, y1)); ++y) {
      for (int x = std::max(0, std::min(x0, x1)); x <= std::min(1023, std::max(x0, x1)); ++x) {
        if (pc_.adapter.Pixel(x, y) != 0) {
          lit.insert({x, y});
          pc_.adapter.SetPixel(x, y, 0);
        }
      }
    }
    return lit;
  }

  uint32_t Latches() const { return pc_.adapter.Latches(); }

  static const char* kImagePath;

 private:
  machine::Pc pc_;
  host::LoadModule module_;
  std::unique_ptr<host::Harness> harness_;
};

#ifdef WD_RULE_IMAGE
const char* Screen::kImagePath = WD_RULE_IMAGE;
#else
const char* Screen::kImagePath = nullptr;
#endif

class RuleFlip : public ::testing::TestWithParam<host::DriverKind> {
 protected:
  void SetUp() override {
    if (GetParam() == host::DriverKind::kImage && Screen::kImagePath == nullptr)
      GTEST_SKIP() << "WD1024.EXE is not built";
  }
};

// The fixture shows the rule: each table has lines whose pixels the flipped rule changes.
TEST(RuleFlipFixture, TheFlippedRulesMovePixelsOfTheTables) {
  int solid = 0, cut = 0;
  for (const auto& l : kLines) solid += LinePixels(l, false, false) != LinePixels(l, false, true);
  for (const auto& l : kCutLines) cut += LinePixels(l, false, false) != LinePixels(l, false, true);
  EXPECT_GE(solid, 8);
  EXPECT_GE(cut, 3);
  int outlines = 0, filled = 0, orders = 0;
  for (const Oval& o : kOvals) {
    outlines += OutlinePixels(o, false, false) != OutlinePixels(o, true, false);
    if (o.rx == o.ry) filled += FilledPixels(o, false) != FilledPixels(o, true);
    orders += OutlineWrites(o.cx, o.cy, o.rx, 0, 0, false, false).back() !=
              OutlineWrites(o.cx, o.cy, o.rx, 0, 0, false, true).back();
  }
  EXPECT_GE(outlines, 6);
  EXPECT_GE(filled, 4);
  EXPECT_GE(orders, 8);
}

TEST_P(RuleFlip, LinesFollowTheTieRule) {
  Screen screen(GetParam());
  for (const bool dashed : {false, true}) {
    const Slot slot = dashed ? Slot::DashedLine : Slot::Line;
    screen.harness().Invoke(Slot::SetClipWindow, 0, 0, 1023, 767);
    screen.harness().Invoke(Slot::SetOrigin, 0, 0);
    for (const auto& l : kLines) {
      screen.harness().Invoke(slot, l[0], l[1], l[2], l[3]);
      EXPECT_EQ(screen.Take(l[0], l[1], l[2], l[3]), LinePixels(l, dashed, kTieTakesMinor))
          << (dashed ? "dashed " : "solid ") << l[0] << "," << l[1] << " " << l[2] << "," << l[3];
    }
    // A clip window past the screen's edges, placed so that its coordinates are the screen's:
    // the walk is cut at the screen.
    screen.harness().Invoke(Slot::SetClipWindow, -400, -300, 1500, 1000);
    screen.harness().Invoke(Slot::SetOrigin, -400, -300);
    for (const auto& l : kCutLines) {
      screen.harness().Invoke(slot, l[0], l[1], l[2], l[3]);
      EXPECT_EQ(screen.Take(l[0], l[1], l[2], l[3]), LinePixels(l, dashed, kTieTakesMinor))
          << (dashed ? "dashed cut " : "cut ") << l[0] << "," << l[1] << " " << l[2] << "," << l[3];
    }
  }
}

TEST_P(RuleFlip, OutlinesFollowTheCircleRules) {
  Screen screen(GetParam());
  screen.harness().Invoke(Slot::SetClipWindow, 0, 0, 1023, 767);
  screen.harness().Invoke(Slot::SetOrigin, 0, 0);
  for (const Oval& o : kOvals) {
    screen.harness().Invoke(Slot::DrawOval, o.cx, o.cy, o.rx, o.ry, 0);
    const int reach = std::max(o.rx, o.ry);
    EXPECT_EQ(screen.Take(o.cx - reach, o.cy - reach, o.cx + reach, o.cy + reach),
              OutlinePixels(o, kCircleTieGoesEast, kReflectionsReversed))
        << "outline " << o.cx << "," << o.cy << " " << o.rx << "," << o.ry;
    if (o.rx != o.ry) continue;
    screen.harness().Invoke(Slot::DrawOval, o.cx, o.cy, o.rx, o.ry, 1);
    EXPECT_EQ(screen.Take(o.cx - reach, o.cy - reach, o.cx + reach, o.cy + reach),
              FilledPixels(o, kCircleTieGoesEast))
        << "filled " << o.cx << "," << o.cy << " " << o.rx;
  }
}

// The order of the reflections shows in the latches, which hold the byte the outline's last
// write read: the byte of its last reflection, with the bits the writes before it put there.
TEST_P(RuleFlip, OutlinesWriteTheReflectionsInOrder) {
  Screen screen(GetParam());
  screen.harness().Invoke(Slot::SetClipWindow, 0, 0, 1023, 767);
  screen.harness().Invoke(Slot::SetOrigin, 0, 0);
  for (const Oval& o : kOvals) {
    // Circles wholly on the screen, whose every write is made.
    if (o.rx != o.ry || o.cx - o.rx < 0 || o.cy - o.rx < 0 || o.cx + o.rx > 1023 ||
        o.cy + o.rx > 767)
      continue;
    screen.harness().Invoke(Slot::DrawOval, o.cx, o.cy, o.rx, o.ry, 0);
    const auto writes =
        OutlineWrites(o.cx, o.cy, o.rx, 0, 0, kCircleTieGoesEast, kReflectionsReversed);
    const auto last = writes.back();
    uint32_t bits = 0;
    for (size_t i = 0; i + 1 < writes.size(); ++i) {
      if (writes[i].second == last.second && writes[i].first / 8 == last.first / 8)
        bits |= 0x80u >> (writes[i].first & 7);
    }
    EXPECT_EQ(screen.Latches(), bits * 0x01010101u)
        << "outline " << o.cx << "," << o.cy << " " << o.rx << " last " << last.first << ","
        << last.second;
    const int reach = o.rx;
    (void)screen.Take(o.cx - reach, o.cy - reach, o.cx + reach, o.cy + reach);
  }
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, RuleFlip,
                         ::testing::Values(host::DriverKind::kNative, host::DriverKind::kImage),
                         [](const auto& info) {
                           return std::string(host::DriverName(info.param));
                         });

}  // namespace
}  // namespace wd::test
