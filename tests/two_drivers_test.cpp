// Each loaded image is a driver of its own: two stand-in PCs in one process keep apart what
// their drivers hold, and a copy of a PC's memory is a copy of its driver's state.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/entry_table.h"
#include "driver/variables.h"
#include "host/harness.h"
#include "machine/pc.h"

namespace wd::test {
namespace {

using host::Harness;

std::vector<uint8_t> Bytes(const DriverVariables& v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  return std::vector<uint8_t>(p, p + sizeof v);
}

void Open(Harness& h) {
  const host::FarAddr capSeg = h.Alloc(2), status = h.Alloc(1);
  h.Invoke(Slot::OpenGraphics, capSeg, 1, status);
  ASSERT_EQ(h.ReadByte(status), 0);
  h.Invoke(Slot::SetClipWindow, 0, 0, 1023, 767);
  h.Invoke(Slot::SetOrigin, 0, 0);
}

TEST(TwoDrivers, LoadingASecondLeavesTheFirstAlone) {
  machine::Pc pcA;
  Harness a(pcA);
  a.Handshake();
  a.Invoke(Slot::SetColor, 5);
  a.Invoke(Slot::MoveTo, 300, -40);
  const std::vector<uint8_t> before = Bytes(a.State());
  machine::Pc pcB;
  Harness b(pcB);
  b.Handshake();
  EXPECT_EQ(Bytes(a.State()), before);
  EXPECT_EQ(a.Invoke(Slot::GetColor).ax & 0xFF, 5);
  EXPECT_EQ(b.Invoke(Slot::GetColor).ax & 0xFF, 15);
  EXPECT_EQ(b.State().draw.CurX, 0);
}

TEST(TwoDrivers, EachDrawsWithItsOwnStateOnItsOwnScreen) {
  machine::Pc pcA, pcB;
  Harness a(pcA), b(pcB);
  a.Handshake();
  b.Handshake();
  Open(a);
  Open(b);
  a.Invoke(Slot::SetColor, 5);
  b.Invoke(Slot::SetColor, 2);
  b.Invoke(Slot::SetXorMode);
  a.Invoke(Slot::FillBox, 10, 10, 19, 11);
  b.Invoke(Slot::Line, 10, 10, 19, 10);
  b.Invoke(Slot::Line, 10, 10, 14, 10);
  // A: colour 5 ORed into rows 10 and 11; B: colour 2 XORed twice over x 10..14 of row 10.
  for (int x = 8; x < 22; ++x) {
    const bool inA = x >= 10 && x <= 19;
    EXPECT_EQ(pcA.adapter.Pixel(x, 10), inA ? 5 : 0) << x;
    EXPECT_EQ(pcA.adapter.Pixel(x, 11), inA ? 5 : 0) << x;
    EXPECT_EQ(pcB.adapter.Pixel(x, 10), x >= 15 && x <= 19 ? 2 : 0) << x;
    EXPECT_EQ(pcB.adapter.Pixel(x, 11), 0) << x;
  }
  EXPECT_EQ(a.State().display.RasterOp, 0x10);
  EXPECT_EQ(b.State().display.RasterOp, 0x18);
  EXPECT_NE(a.State().display.CaptureBufferSeg, 0);
  EXPECT_EQ(a.State().display.CaptureBufferSeg, b.State().display.CaptureBufferSeg);
}

// Memory and the adapter copied back: the driver is where the copy left it.
TEST(TwoDrivers, ACopyOfThePcIsACopyOfTheDriver) {
  machine::Pc pc;
  Harness h(pc);
  h.Handshake();
  Open(h);
  h.Invoke(Slot::SetColor, 9);
  h.Invoke(Slot::SaveState);
  const std::vector<uint8_t> ram(pc.memory.Ram(), pc.memory.Ram() + machine::kMemoryBytes);
  const machine::Adapter adapter = pc.adapter;
  h.Invoke(Slot::SetColor, 3);
  h.Invoke(Slot::MoveTo, 50, 60);
  h.Invoke(Slot::SetScale, 1);
  h.Invoke(Slot::SetXorMonoMode);
  h.Invoke(Slot::FillBox, 0, 0, 100, 100);
  std::memcpy(pc.memory.Ram(), ram.data(), ram.size());
  pc.adapter = adapter;
  EXPECT_EQ(h.Invoke(Slot::GetColor).ax & 0xFF, 9);
  EXPECT_EQ(h.State().draw.CurX, 0);
  EXPECT_EQ(h.State().display.RasterOp, 0x10);
  h.Invoke(Slot::SetColor, 0);
  h.Invoke(Slot::RestoreState);
  EXPECT_EQ(h.Invoke(Slot::GetColor).ax & 0xFF, 9);
  h.Invoke(Slot::Line, 0, 0, 3, 0);
  EXPECT_EQ(pc.adapter.Pixel(3, 0), 9);
  EXPECT_EQ(pc.adapter.Pixel(4, 0), 0);
}

}  // namespace
}  // namespace wd::test
