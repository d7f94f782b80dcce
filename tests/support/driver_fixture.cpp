/*
 * Opens the driver through its OpenGraphics entry, with out-arguments in host memory, and copies
 * the visible screen for the tests.
 */
#include "support/driver_fixture.h"

namespace wd::test {

DriverTest::OpenResult DriverTest::Open(uint16_t maxScale) {
  const FarAddr capSeg = host_.Alloc(2);
  const FarAddr status = host_.Alloc(1);
  // The status byte starts as 0xEE, so a 0 read back afterwards can only have been written by the
  // call.
  host_.WriteBytes(status, std::vector<uint8_t>{0xEE});
  const host::CallResult r = Call(Slot::OpenGraphics, capSeg, int{maxScale}, status);
  return {host_.ReadByte(status), host_.ReadWord(capSeg), r.ax};
}

DriverTest::OpenResult DriverTest::OpenFullScreen(uint16_t maxScale) {
  const OpenResult r = Open(maxScale);
  Call(Slot::SetClipWindow, 0, 0, 1023, 767);
  Call(Slot::SetOrigin, 0, 0);
  Call(Slot::SetColor, 15);
  return r;
}

std::vector<uint8_t> DriverTest::Screen() const {
  std::vector<uint8_t> s(1024 * 768);
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) s[y * 1024 + x] = pc_.adapter.Pixel(x, y);
  return s;
}

}  // namespace wd::test
