// Each drawing rule has one home: built as it is, and built again with the rule flipped in that
// home alone (the rule-flip build, WD_RULE_FLIPPED), the native driver and WD1024.EXE draw
// solid, dashed and cut lines exactly as a plain reference with the same rule says. A path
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
TEST(RuleFlipFixture, TheFlippedTieMovesPixelsOfTheTables) {
  int solid = 0, cut = 0;
  for (const auto& l : kLines) solid += LinePixels(l, false, false) != LinePixels(l, false, true);
  for (const auto& l : kCutLines) cut += LinePixels(l, false, false) != LinePixels(l, false, true);
  EXPECT_GE(solid, 8);
  EXPECT_GE(cut, 3);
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

INSTANTIATE_TEST_SUITE_P(BothDrivers, RuleFlip,
                         ::testing::Values(host::DriverKind::kNative, host::DriverKind::kImage),
                         [](const auto& info) {
                           return std::string(host::DriverName(info.param));
                         });

}  // namespace
}  // namespace wd::test
