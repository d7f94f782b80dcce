// The parity comparison itself: each part of the PC it must see, and what it lets pass.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/parity.h"

namespace wd::test {
namespace {

namespace Port = machine::Port;

using machine::Pc;
using machine::Regs;

// Each case starts from two fresh PCs given the same setup, then makes one change with a different
// value on each side. The report must name the differing part, or stay empty where the allowance
// covers it.
TEST(ParityCompareTest, SeesEachPartAndAllowsOnlyWhatItDeclares) {
  // The first two cases probe the lower bound: a byte at 1FFFFh is still reported, one at 20000h
  // passes.
  const ParityAllowance allow{{{0x20000, 0x24000}}};
  const auto dosCall = [](Pc& pc, uint8_t function, uint16_t bx, uint16_t es) {
    Regs r;
    // The function number goes in AH with AL zero, so 0x48 gives AX = 4800h.
    r.ax = static_cast<uint16_t>(function << 8);
    r.bx = bx;
    r.es = es;
    pc.dos.Int21(r);
  };
  const struct {
    const char* name;
    std::function<void(Pc&, bool image)> change;  // made on both PCs
    const char* found;                            // in the report; nullptr: allowed
  } cases[] = {
      {"host RAM", [](Pc& pc, bool image) { pc.memory.Ram()[0x1FFFF] = image; }, "RAM 1FFFFh"},
      {"image block", [](Pc& pc, bool image) { pc.memory.Ram()[0x20000] = image; }, nullptr},
      {"BIOS data area", [](Pc& pc, bool image) { pc.bios.SetPage(image); }, "RAM 00462h"},
      {"off-screen display memory",
       [](Pc& pc, bool image) { pc.adapter.SetPlaneByte(3, 128 * 800, image); }, "row 800"},
      {"register",
       [](Pc& pc, bool image) { pc.adapter.Out16(Port::kGcIndex, image ? 0x0205 : 0x0105); },
       "register 05h"},
      {"latches",
       [](Pc& pc, bool image) {
         // Both PCs store the same cell and read once, so memory and read counts agree and only
         // the latched data differs.
         pc.adapter.SetCell(9, 5);
         pc.adapter.WindowRead(image ? 9 : 10);
       },
       "latches"},
      {"counters",
       [](Pc& pc, bool image) {
         if (image) pc.adapter.In8(Port::kGcIndex);
       },
       "1 port reads"},
      {"trace", [](Pc& pc, bool image) { pc.adapter.Out8(0x3D4, image ? 3 : 2); }, "port write 1"},
      {"size of a refused allocation",
       [&](Pc& pc, bool image) { dosCall(pc, 0x48, image ? 0xFFFF : 0xFFFE, 0); }, "DOS call 2"},
      {"ES of a refused allocation",
       [&](Pc& pc, bool image) { dosCall(pc, 0x48, 0xFFFF, image ? 0x1234 : 0); }, "DOS call 2"},
      {"block freed", [&](Pc& pc, bool image) { dosCall(pc, 0x49, 0, image ? 0x1234 : 0x1235); },
       "DOS call 2"},
      {"BX of a mode query",
       [](Pc& pc, bool image) {
         Regs r;
         r.ax = 0x0F00;
         // The two values differ only in BL; BH is zero in both.
         r.bx = image ? 0x00FF : 0;
         pc.bios.Int10(r);
       },
       "BIOS call 0"},
      {"console",
       [](Pc& pc, bool image) {
         if (image) pc.dos.ClearConsole();
       },
       "console"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pc native, image;
    for (Pc* pc : {&native, &image}) {
      // Tracing starts before the setup's port write, which becomes write 0; the trace case's own
      // write is therefore number 1.
      pc->adapter.EnableTrace(true);
      pc->adapter.Out8(Port::kSeqIndex, 2);
      // This call and the next are DOS calls 0 and 1, so a case's own call is reported as number
      // 2.
      dosCall(*pc, 0x48, 0x10, 0);
      // The console case depends on this output: clearing an empty console would change nothing.
      dosCall(*pc, 0x09, 0, 0);  // prints from 0000:0000 up to a "$"
    }
    // Equal here, so a later difference comes from the change alone.
    EXPECT_EQ(FirstDifference(native, image, allow), "");
    c.change(native, false);
    c.change(image, true);
    const std::string d = FirstDifference(native, image, allow);
    if (c.found == nullptr)
      EXPECT_EQ(d, "");
    else
      EXPECT_NE(d.find(c.found), std::string::npos) << d;
  }
}

}  // namespace
}  // namespace wd::test
