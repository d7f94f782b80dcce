// Any words to the entries that draw through the span table or many strokes: nothing lands
// outside the window's place on the screen (300..499, 200..349), nothing is written outside the
// CaptureBuffer, and every call returns. One case per entry, each with its own seed.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "support/bad_input.h"
#include "support/driver_fixture.h"
#include "support/reference_raster.h"

namespace wd::test {
namespace {

// One drawing entry under test: name becomes the test's suffix, seed fixes its words, and call
// makes a single driver call with fresh words each round.
struct BoundCase {
  const char* name;
  uint32_t seed;
  std::function<void(host::Harness&, Words&)> call;
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would
// print as raw bytes.
void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class WindowBound : public DriverTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(WindowBound, AnyWordsStayInTheWindow) {
  const BoundCase& c = GetParam();
  ASSERT_EQ(Open(4).status, 0);
  Call(Slot::SetColor, 15);
  // Created outside the loop, so the 150 rounds continue one sequence instead of repeating the
  // same words.
  Words words(c.seed);
  for (int i = 0; i < 150; ++i) {
    const int scale = words.Between(1, 4);
    Call(Slot::SetScale, scale);
    // The host window grows with the scale, so it covers 200 x 150 pixels at each one: at scale 4
    // it is 1000..1799 by 2000..2599, and 800 / 4 = 200 columns.
    Call(Slot::SetClipWindow, 1000, 2000, 1000 + 200 * scale - 1, 2000 + 150 * scale - 1);
    Call(Slot::SetOrigin, 300, 200);
    ClearScreen();
    // Taken after the set-up calls and the clear, so that their writes are not held against the
    // entry.
    const MemoryGuard guard(pc(), host());
    c.call(host(), words);
    const PixelSet lit = Lit();
    // Equality means the rectangle removed no lit pixel; a call that draws nothing passes too.
    ASSERT_EQ(Within(lit, 300, 200, 499, 349), lit) << i;
    guard.ExpectUnchangedOutsideBufferAndStack();
    // A fatal assertion inside a helper leaves only that helper, so the loop has to stop itself.
    if (HasFatalFailure()) return;
  }
}

// The window's host corner is (1000, 2000); the words centre on its middle.
INSTANTIATE_TEST_SUITE_P(
    Entries, WindowBound,
    ::testing::Values(BoundCase{"DrawOval", 21,
                                [](host::Harness& h, Words& w) {
                                  // At scale 1 the window ends at (1199, 2149), so the centre
                                  // (1300, 2200) is itself outside; from scale 2 it is inside.
                                  h.Invoke(Slot::DrawOval, w.Near(1300, 700), w.Near(2200, 600),
                                           w.Near(0, 80), w.Near(0, 80), w.Between(0, 1));
                                }},
                      BoundCase{"WideLine", 22,
                                [](host::Harness& h, Words& w) {
                                  h.Invoke(Slot::WideLine, w.Near(1300, 700), w.Near(2200, 600),
                                           w.Near(1300, 700), w.Near(2200, 600), w.Near(0, 40),
                                           w.Between(0, 3));
                                }},
                      BoundCase{"DrawArc", 23,
                                [](host::Harness& h, Words& w) {
                                  // Drawn first because the other two points are spread around
                                  // this centre.
                                  const int cx = w.Near(1300, 700), cy = w.Near(2200, 600);
                                  h.Invoke(Slot::DrawArc, cx, cy, w.Near(cx, 200), w.Near(cy, 200),
                                           w.Near(cx, 200), w.Near(cy, 200), w.Near(0, 120),
                                           w.Near(0, 40));
                                }},
                      BoundCase{"BusLine", 24,
                                [](host::Harness& h, Words& w) {
                                  h.Invoke(Slot::BusLine, w.Near(1300, 700), w.Near(2200, 600),
                                           w.Near(1300, 700), w.Near(2200, 600));
                                }}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wd::test
