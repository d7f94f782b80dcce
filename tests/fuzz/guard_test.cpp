// The fuzzers' guard: each kind of stray write, made by hand between BeforeCall and AfterCall as
// if the call had made it, is reported, and what the slot may write is not.
#include "tests/fuzz/guard.h"

#include <gtest/gtest.h>

#include "driver/entry_table.h"
#include "driver/image.h"
#include "driver/variables.h"
#include "tests/fuzz/guarded_host.h"

namespace wd::fuzz {
namespace {

class GuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_.Reset({}, 0xA55A);
    // OpenGraphics, so that the driver holds its two blocks.
    CallContext open(static_cast<int>(Slot::OpenGraphics));
    const uint16_t hs = g_.host().HostSeg();
    AddWritable(open, hs, 0x200, 2);
    AddWritable(open, hs, 0x210, 1);
    const uint16_t words[] = {hs, 0x200, 4, hs, 0x210};
    g_.Call(open, words);
    ASSERT_NE(Vars().display.CaptureBufferSeg, 0);
    ASSERT_NE(Vars().draw.ScaleTableSeg, 0);
  }

  // Runs `stray` as if it were the call of `slot`, and returns the guard's verdict.
  template <class F>
  std::string As(Slot slot, F stray, CallContext call = CallContext(0)) {
    call.slot = static_cast<int>(slot);
    g_.guard().BeforeCall(call);
    stray(g_.pc());
    const std::string verdict = g_.guard().AfterCall(call);
    // A reported change stays in memory; the next case starts from what is there now.
    if (!verdict.empty()) g_.guard().Rebase(g_.pc(), g_.host());
    return verdict;
  }

  // A write through the address space, as the driver makes them, that changes the byte.
  static void Flip(machine::Pc& pc, uint32_t linear) {
    pc.memory.Write8(linear, static_cast<uint8_t>(pc.memory.Read8(linear) ^ 0x5A));
  }

  uint32_t HostByte(uint16_t off) const { return g_.HostLinear(off); }
  uint32_t CaptureByte(uint16_t off) const {
    return (uint32_t{Vars().display.CaptureBufferSeg} << 4) + off;
  }
  const DriverVariables& Vars() const { return g_.host().State(); }

  GuardedHost& g_ = GuardedHost::Instance();
};

TEST_F(GuardTest, CleanCallPasses) {
  EXPECT_EQ(As(Slot::Line, [](machine::Pc&) {}), "");
}

TEST_F(GuardTest, HostMemoryOutsideOutArgumentsIsReported) {
  const uint32_t a = HostByte(0x3000);
  EXPECT_NE(As(Slot::GetScreenSize, [&](machine::Pc& pc) { Flip(pc, a); }), "");
  const std::string v = As(Slot::GetScreenSize, [&](machine::Pc& pc) { Flip(pc, a + 1); });
  EXPECT_NE(v.find("host block offset 3001"), std::string::npos) << v;
}

TEST_F(GuardTest, WordWritesAreSeenAsByteWritesAre) {
  const uint16_t hs = g_.host().HostSeg();
  // A word within a page, one across a page boundary, one at a segment's last offset.
  for (const uint16_t off : {uint16_t{0x3010}, uint16_t{0x2FEF}, uint16_t{0xFFFF}}) {
    const uint16_t seg = off == 0xFFFF ? static_cast<uint16_t>(hs - 0x300) : hs;
    const std::string v = As(Slot::GetScreenSize, [&](machine::Pc& pc) {
      pc.memory.Write16(seg, off, static_cast<uint16_t>(pc.memory.Read16(seg, off) ^ 0xA5A5));
    });
    EXPECT_NE(v.find("changed"), std::string::npos) << off << ": " << v;
  }
}

TEST_F(GuardTest, OutArgumentBytesMayChange) {
  CallContext call(0);
  AddWritable(call, g_.host().HostSeg(), 0x3000, 2);
  EXPECT_EQ(As(
                Slot::GetScreenSize,
                [&](machine::Pc& pc) { pc.memory.Write16(g_.host().HostSeg(), 0x3000, 7); }, call),
            "");
  // The byte after the out-argument may not.
  EXPECT_NE(As(
                Slot::GetScreenSize, [&](machine::Pc& pc) { Flip(pc, HostByte(0x3002)); }, call),
            "");
}

TEST_F(GuardTest, OutArgumentWrapsWithinItsSegment) {
  CallContext call(0);
  AddWritable(call, 0x2000, 0xFFFF, 2);
  EXPECT_EQ(As(
                Slot::GetScreenSize,
                [](machine::Pc& pc) { pc.memory.Write16(0x2000, 0xFFFF, 0x1234); }, call),
            "");
}

TEST_F(GuardTest, CaptureBufferOnlyForEntriesThatUseIt) {
  auto write = [&](machine::Pc& pc) { Flip(pc, CaptureByte(0x100)); };
  EXPECT_EQ(As(Slot::CaptureRows, write), "");
  const std::string v = As(Slot::Line, write);
  EXPECT_NE(v.find("CaptureBuffer offset 0100"), std::string::npos) << v;
}

TEST_F(GuardTest, ScaleTableOnlyForSetScale) {
  const uint32_t t = uint32_t{Vars().draw.ScaleTableSeg} << 4;
  EXPECT_EQ(As(Slot::SetScale, [&](machine::Pc& pc) { Flip(pc, t + 6); }), "");
  EXPECT_NE(As(Slot::PlotPoints, [&](machine::Pc& pc) { Flip(pc, t + 8); }), "");
}

// The call's frame on the host's stack is the harness's to write: Line's four words and the far
// return address, 12 bytes below the stack's top at FFFEh. Below the frame no entry may store.
TEST_F(GuardTest, StackOnlyInTheCallsFrame) {
  EXPECT_EQ(As(Slot::Line, [&](machine::Pc& pc) { Flip(pc, HostByte(0xFFF2)); }), "");
  EXPECT_EQ(As(Slot::Line, [&](machine::Pc& pc) { Flip(pc, HostByte(0xFFFD)); }), "");
  EXPECT_NE(As(Slot::Line, [&](machine::Pc& pc) { Flip(pc, HostByte(0xFFF1)); }), "");
  EXPECT_NE(As(Slot::Line, [&](machine::Pc& pc) { Flip(pc, HostByte(0xF800)); }), "");
  EXPECT_NE(As(Slot::Line, [&](machine::Pc& pc) { Flip(pc, HostByte(0xFFFE)); }), "");
  EXPECT_NE(As(Slot::Line, [&](machine::Pc& pc) { Flip(pc, HostByte(0xEFFF)); }), "");
}

// The driver's variables and its own stack change as it runs; the image's code segment does not.
TEST_F(GuardTest, DriverVariablesAndStackMayChange) {
  const host::LinearRange vars = g_.host().VariablesRange();
  const host::LinearRange stack = g_.host().PrivateStackRange();
  EXPECT_EQ(As(Slot::GetColor, [&](machine::Pc& pc) { Flip(pc, vars.begin); }), "");
  EXPECT_EQ(As(Slot::GetColor, [&](machine::Pc& pc) { Flip(pc, vars.end - 1); }), "");
  EXPECT_EQ(As(Slot::GetColor, [&](machine::Pc& pc) { Flip(pc, stack.begin); }), "");
  EXPECT_EQ(As(Slot::GetColor, [&](machine::Pc& pc) { Flip(pc, stack.end - 1); }), "");
  EXPECT_NE(As(Slot::GetColor, [&](machine::Pc& pc) { Flip(pc, vars.begin - 1); }), "");
  EXPECT_NE(As(Slot::GetColor, [&](machine::Pc& pc) { Flip(pc, stack.begin - 1); }), "");
}

TEST_F(GuardTest, FreedBlockMayNotBeWritten) {
  const uint32_t old = CaptureByte(0x10);
  CallContext free(static_cast<int>(Slot::FreeBuffers));
  g_.Call(free, {});
  ASSERT_EQ(Vars().display.CaptureBufferSeg, 0);
  EXPECT_NE(As(Slot::CaptureRows, [&](machine::Pc& pc) { Flip(pc, old); }), "");
}

TEST_F(GuardTest, DriverImageMayNotBeWritten) {
  const uint32_t image = uint32_t{g_.host().CodeSeg()} << 4;
  const std::string v = As(Slot::Text, [&](machine::Pc& pc) { Flip(pc, image + 0x80); });
  EXPECT_NE(v.find("driver image"), std::string::npos) << v;
}

TEST_F(GuardTest, CStringBufferOnlyForTheCStringTextEntries) {
  const uint32_t buffer = (uint32_t{g_.host().DataSeg()} << 4) + kCStringBufferOffset;
  auto write = [&](machine::Pc& pc) { Flip(pc, buffer + kCStringBufferBytes - 1); };
  EXPECT_EQ(As(Slot::TextCStr, write), "");
  EXPECT_EQ(As(Slot::StrokeTextCStrRel, write), "");
  EXPECT_NE(As(Slot::Text, write), "");
  EXPECT_NE(As(Slot::TextCStr, [&](machine::Pc& pc) { Flip(pc, buffer + kCStringBufferBytes); }),
            "");
}

TEST_F(GuardTest, HostReliesOnBlocksImageStackAndFreeMemory) {
  const machine::Pc& pc = g_.pc();
  const host::Harness& host = g_.host();
  EXPECT_FALSE(HostRelies(pc, host, HostByte(0x1000)));
  EXPECT_TRUE(HostRelies(pc, host, HostByte(0xFFFE)));
  EXPECT_TRUE(HostRelies(pc, host, (uint32_t{host.CodeSeg()} << 4) + 0x80));
  EXPECT_FALSE(HostRelies(pc, host, CaptureByte(0x100)));
  for (const machine::McbInfo& b : pc.dos.Chain()) {
    EXPECT_TRUE(HostRelies(pc, host, uint32_t{b.mcb} << 4));
    if (b.owner == 0 && b.size > 0) {
      EXPECT_TRUE(HostRelies(pc, host, (uint32_t{b.mcb} + 1) << 4));
    }
  }
}

TEST_F(GuardTest, StrayBlockIsReported) {
  const std::string v = As(Slot::AllocBuffers, [](machine::Pc& pc) {
    uint16_t seg, err, largest;
    pc.dos.Allocate(16, seg, err, largest);
  });
  EXPECT_NE(v.find("blocks other than the driver's"), std::string::npos) << v;
}

TEST_F(GuardTest, DosFromADrawingEntryIsReported) {
  EXPECT_EQ(As(Slot::Line,
               [](machine::Pc& pc) {
                 machine::Regs r;
                 r.ax = 0x4800;
                 r.bx = 0xFF00;
                 pc.dos.Int21(r);
               }),
            "called DOS");
}

TEST_F(GuardTest, OffScreenMemoryOutsideTheDriversAreas) {
  auto at = [](uint32_t addr) {
    return [addr](machine::Pc& pc) { pc.adapter.SetCell(addr, pc.adapter.Cell(addr) ^ 1); };
  };
  // SetCell bypasses the window, so count one window write to make the guard look.
  auto viaWindow = [](auto f) {
    return [f](machine::Pc& pc) {
      f(pc);
      pc.adapter.WindowWrite(0x7FFF, 0);
    };
  };
  EXPECT_EQ(As(Slot::ShowCursor, viaWindow(at(Guard::kCursorAreaBegin + 29))), "");
  EXPECT_NE(As(Slot::ShowCursor, viaWindow(at(Guard::kCursorAreaEnd))), "");
  EXPECT_EQ(As(Slot::SaveRegion, viaWindow(at(Guard::kRegionStoreBegin + 500))), "");
  EXPECT_NE(As(Slot::Line, viaWindow(at(Guard::kRegionStoreBegin))), "");
  EXPECT_NE(As(Slot::Line, viaWindow(at(Guard::kVisibleBytes))), "");
  // SaveRegion may write its store but not the screen.
  EXPECT_NE(As(Slot::SaveRegion, viaWindow(at(0x100))), "");
}

TEST_F(GuardTest, WindowWritesFromAnEntryThatDrawsNothing) {
  const std::string v = As(Slot::SetColor, [](machine::Pc& pc) { pc.adapter.WindowWrite(0, 0); });
  EXPECT_NE(v.find("draws nothing"), std::string::npos) << v;
}

TEST_F(GuardTest, AdapterLeftOutOfItsRestingState) {
  EXPECT_NE(As(Slot::Line, [](machine::Pc& pc) { pc.adapter.Out16(0x3CE, 0x0105); }), "");
  As(Slot::Line, [](machine::Pc& pc) { pc.adapter.Out16(0x3CE, 0x0005); });
  EXPECT_NE(As(Slot::Line, [](machine::Pc& pc) { pc.adapter.Out16(0x3CE, 0x1009); }), "");
  As(Slot::Line, [](machine::Pc& pc) { pc.adapter.Out16(0x3CE, 0x0009); });
  // BankState says lower half while PR0B shows the upper one.
  EXPECT_NE(As(Slot::Line, [](machine::Pc& pc) { pc.adapter.Out16(0x3CE, 0x100A); }), "");
}

TEST_F(GuardTest, WorkBeyondTheSlotsBound) {
  const std::string v = As(Slot::SetOrigin, [](machine::Pc& pc) {
    for (int i = 0; i < 1000; ++i) (void)pc.adapter.WindowRead(0);
  });
  EXPECT_NE(v.find("more than the bound"), std::string::npos) << v;
}

}  // namespace
}  // namespace wd::fuzz
