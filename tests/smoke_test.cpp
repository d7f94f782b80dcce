/*
 * Fills display memory with ones before opening the driver, so the zero pixels sampled down column
 * 5 must come from the open itself.
 */
#include <gtest/gtest.h>

#include "support/driver_fixture.h"

namespace wd::test {
namespace {

class Smoke : public DriverTest {};

TEST_F(Smoke, OpenClearsAndPlots) {
  adapter().FillMemory(0xFFFFFFFF);
  const auto r = Open(4);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.capSeg, 0);
  for (int y = 0; y < 768; y += 97) EXPECT_EQ(Pixel(5, y), 0);
  EXPECT_EQ(adapter().Cell(0x18000), 0xFFFFFFFFu);  // off-screen memory kept
}

}  // namespace
}  // namespace wd::test
