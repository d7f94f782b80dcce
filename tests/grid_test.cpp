// DrawGrid and DrawGridOffset: dot positions, counts, spacing, offsets, scale and the
// colour and raster operation of each dot.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>

#include "support/driver_fixture.h"

namespace wd::test {
namespace {

using Dots = std::set<std::pair<int, int>>;

// The dots of a regular lattice: `columns` x `rows` dots from (x0, y0), `step` apart.
Dots Lattice(int x0, int y0, int step, int columns, int rows) {
  Dots d;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) d.insert({x0 + i * step, y0 + j * step});
  return d;
}

class GridTest : public DriverTest {
 protected:
  void SetUp() override { ASSERT_EQ(Open(8).status, 0); }
};

struct GridCase {
  const char* name;
  int left, top, right, bottom, originX, originY, scale;
  int spacing, offX, offY;  // offX < 0: DrawGrid
  Dots expected;
};

TEST_F(GridTest, DotsStandOnTheLattice) {
  const GridCase cases[] = {
      {"plain", 0, 0, 100, 50, 0, 0, 1, 10, -1, 0, Lattice(0, 0, 10, 11, 6)},
      {"scale 3", 0, 0, 100, 50, 0, 0, 3, 10, -1, 0, Lattice(0, 0, 3, 11, 6)},
      {"scale 4 truncates the step", 0, 0, 100, 50, 0, 0, 4, 10, -1, 0, Lattice(0, 0, 2, 11, 6)},
      {"origin", 300, 200, 400, 250, 17, 33, 1, 25, -1, 0, Lattice(17, 33, 25, 5, 3)},
      {"spacing beyond the window", 0, 0, 100, 50, 40, 60, 1, 500, -1, 0, Lattice(40, 60, 0, 1, 1)},
      {"one-point window", 5, 5, 5, 5, 9, 9, 1, 10, -1, 0, Lattice(9, 9, 0, 1, 1)},
      {"reversed x", 10, 0, 9, 50, 0, 0, 1, 10, -1, 0, {}},
      {"reversed y", 0, 10, 50, 9, 0, 0, 1, 10, -1, 0, {}},
      // Reversed by more than a word: the 16-bit difference would wrap to a wide window.
      {"reversed x beyond a word", 32767, 0, -10, 50, 0, 0, 1, 10, -1, 0, {}},
      {"reversed y beyond a word", 0, 32767, 50, -10, 0, 0, 1, 10, -1, 0, {}},
      {"offset", 0, 0, 100, 50, 0, 0, 1, 10, 5, 5, Lattice(5, 5, 10, 10, 5)},
      {"offset on the edge", 0, 0, 100, 50, 0, 0, 1, 10, 100, 50, Lattice(100, 50, 0, 1, 1)},
      {"offset past the width", 0, 0, 100, 50, 0, 0, 1, 10, 101, 0, {}},
      {"offset past the height", 0, 0, 100, 50, 0, 0, 1, 10, 0, 51, {}},
      // An offset of 8000h or more is negative, outside the host's range: taken as a word it
      // would wrap the window's width into a count of dots left of the window.
      {"offset past 7FFFh", 0, 0, 10, 10, -32768, 0, 1, 2, 33000, 0, {}},
      {"offset past 7FFFh in y", 0, 0, 10, 10, 0, -32768, 1, 2, 0, 33000, {}},
      {"offset at scale 3", 0, 0, 100, 50, 10, 10, 3, 10, 7, 8, Lattice(12, 12, 3, 10, 5)},
      {"across rows 511 and 512", 0, 0, 20, 60, 1000, 480, 1, 7, -1, 0,
       Lattice(1000, 480, 7, 3, 9)},
      {"bottom-right corner", 0, 0, 6, 6, 1017, 761, 1, 3, -1, 0, Lattice(1017, 761, 3, 3, 3)},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearScreen();
    Call(Slot::SetScale, c.scale);
    Call(Slot::SetClipWindow, c.left, c.top, c.right, c.bottom);
    Call(Slot::SetOrigin, c.originX, c.originY);
    Call(Slot::SetColor, 15);
    if (c.offX < 0) {
      Call(Slot::DrawGrid, c.spacing);
    } else {
      Call(Slot::DrawGridOffset, c.spacing, c.offX, c.offY);
    }
    EXPECT_EQ(Lit(), c.expected);
  }
}

TEST_F(GridTest, DotsTakeTheColourAndRasterOperation) {
  Call(Slot::SetClipWindow, 0, 0, 40, 40);
  Call(Slot::SetOrigin, 0, 0);
  adapter().SetPixel(20, 20, 3);
  adapter().SetPixel(21, 20, 3);
  Call(Slot::SetColor, 7);  // plane 3 alone
  Call(Slot::DrawGrid, 20);
  EXPECT_EQ(Pixel(0, 0), 8);
  EXPECT_EQ(Pixel(20, 20), 11);
  EXPECT_EQ(Pixel(21, 20), 3);
  Call(Slot::SetXorMode);
  Call(Slot::SetColor, 1);
  Call(Slot::DrawGrid, 20);
  EXPECT_EQ(Pixel(0, 0), 9);
  EXPECT_EQ(Pixel(20, 20), 10);
  Call(Slot::DrawGrid, 20);
  EXPECT_EQ(Pixel(20, 20), 11);
}

// Spacing below the scale gives step 0: every dot lands on the start pixel, which under XOR
// ends inverted when the number of dots is odd.
TEST_F(GridTest, StepZeroWritesTheStartPixelOncePerDot) {
  Call(Slot::SetScale, 8);
  Call(Slot::SetOrigin, 50, 60);
  Call(Slot::SetXorMode);
  Call(Slot::SetColor, 5);
  struct Case {
    int right, bottom;
    uint8_t expected;
  };
  // Spacing 3: columns = right / 3 + 1, rows = bottom / 3 + 1.
  const Case cases[] = {{6, 0, 5}, {6, 3, 0}, {9, 0, 0}, {8, 8, 5}, {32000, 32001, 0}};
  for (const Case& c : cases) {
    ClearScreen();
    Call(Slot::SetClipWindow, 0, 0, c.right, c.bottom);
    Call(Slot::DrawGrid, 3);
    EXPECT_EQ(Pixel(50, 60), c.expected) << c.right << "x" << c.bottom;
    Dots others = Lit();
    others.erase({50, 60});
    EXPECT_TRUE(others.empty());
  }
  Call(Slot::SetOrMode);
  Call(Slot::SetColor, 5);
  ClearScreen();
  Call(Slot::SetClipWindow, 0, 0, 3, 0);
  Call(Slot::DrawGrid, 3);
  EXPECT_EQ(Pixel(50, 60), 5);
}

// Outside the host's contract: no dot is written off the screen, a zero spacing draws
// nothing, and a huge window ends promptly with only the dots on the screen.
TEST_F(GridTest, MisplacedWindowsStayOnTheScreen) {
  Call(Slot::SetColor, 15);
  Call(Slot::SetClipWindow, 0, 0, 100, 100);
  Call(Slot::SetOrigin, -15, -25);
  Call(Slot::DrawGrid, 10);
  EXPECT_EQ(Lit(), Lattice(5, 5, 10, 9, 8));

  ClearScreen();
  Call(Slot::SetClipWindow, 0, 0, 32767, 32767);
  Call(Slot::SetOrigin, 1000, 760);
  Call(Slot::DrawGrid, 1);
  EXPECT_EQ(Lit(), Lattice(1000, 760, 1, 24, 8));

  ClearScreen();
  Call(Slot::SetOrigin, 0, 0);
  Call(Slot::DrawGrid, 0);
  Call(Slot::DrawGridOffset, 0, 3, 3);
  EXPECT_EQ(Lit(), Dots{});

  // An offset taken as a large unsigned value puts the dots beyond the screen.
  Call(Slot::SetClipWindow, 0, 0, 100, 100);
  Call(Slot::DrawGridOffset, 10, -10, 0);
  EXPECT_EQ(Lit(), Dots{});
}

}  // namespace
}  // namespace wd::test
