// The fuzzers' guard: each kind of stray write, made by hand between BeforeCall and AfterCall as
// if the call had made it, is reported, and what the slot may write is not.
#include "tests/fuzz/guard.h"

#include <gtest/gtest.h>

#include "driver/entry_table.h"
#include "driver/image.h"
#include "driver/interface_record.h"
#include "driver/variables.h"
#include "tests/fuzz/guarded_host.h"

namespace wd::fuzz {
namespace {

namespace Port = machine::Port;

class GuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_.Reset({}, kDefaultHostMagic);
    // OpenGraphics, so that the driver holds its two blocks, then the whole screen as window.
    const uint16_t hs = g_.host().HostSeg();
    const uint16_t words[] = {hs, 0x200, 4, hs, 0x210};
    g_.Call(Slot::OpenGraphics, words);
    ASSERT_NE(Vars().display.CaptureBufferSeg, 0);
    ASSERT_NE(Vars().draw.ScaleTableSeg, 0);
    Window(0, 0, 1023, 767, 0, 0);
    g_.guard().SetFullCompare(false);
  }

  void Window(int16_t l, int16_t t, int16_t r, int16_t b, int16_t ox, int16_t oy) {
    const uint16_t w[] = {static_cast<uint16_t>(l), static_cast<uint16_t>(t),
                          static_cast<uint16_t>(r), static_cast<uint16_t>(b)};
    g_.Call(Slot::SetClipWindow, w);
    const uint16_t o[] = {static_cast<uint16_t>(ox), static_cast<uint16_t>(oy)};
    g_.Call(Slot::SetOrigin, o);
  }
  void Call(Slot slot, std::vector<uint16_t> words) { g_.Call(slot, words); }

  // Runs `stray` as if it were the call of `slot` with `words` (zeros when none are given),
  // after the host's push of the call's frame, and returns the guard's verdict.
  template <class F>
  std::string As(Slot slot, F stray, std::vector<uint16_t> words = {}) {
    if (words.empty()) words.assign(host::kEntryCatalog[static_cast<size_t>(slot)].Words(), 0);
    CallContext call(static_cast<int>(slot), words);
    g_.guard().BeforeCall(call);
    const std::vector<uint8_t> frame = Guard::Frame(words);
    machine::Pc& pc = g_.pc();
    for (size_t i = 0; i < frame.size(); ++i)
      pc.memory.Write8(pc.cpu.ss, static_cast<uint16_t>(pc.cpu.sp - frame.size() + i), frame[i]);
    stray(pc);
    const std::string verdict = g_.guard().AfterCall();
    // A reported change stays in memory; the next case starts from what is there now.
    if (!verdict.empty()) g_.guard().Rebase(g_.pc(), g_.host());
    return verdict;
  }

  // A write through the address space, as the driver makes them, that changes the byte.
  static void Flip(machine::Pc& pc, uint32_t linear) {
    pc.memory.Write8(linear, static_cast<uint8_t>(pc.memory.Read8(linear) ^ 0x5A));
  }
  // A pixel of the screen inverted in plane 0, and one window access that leaves display memory
  // as it is, so that the guard looks at display memory.
  static void Pixel(machine::Pc& pc, int x, int y) {
    const uint32_t a = static_cast<uint32_t>(y) * 128 + static_cast<uint32_t>(x) / 8;
    pc.adapter.SetCell(a, pc.adapter.Cell(a) ^ (0x80u >> (x % 8)));
    Touch(pc);
  }
  static void Touch(machine::Pc& pc) {
    const uint8_t v = pc.adapter.WindowRead(0xFFFF);
    (void)v;
    pc.adapter.WindowWrite(0xFFFF, 0);  // OR of 0 with the latches just loaded
  }

  uint16_t Hs() const { return g_.host().HostSeg(); }
  uint32_t HostByte(uint16_t off) const { return g_.HostLinear(off); }
  const DriverVariables& Vars() const { return g_.host().State(); }
  uint32_t CaptureByte(uint16_t off) const {
    return (uint32_t{Vars().display.CaptureBufferSeg} << 4) + off;
  }
  machine::McbInfo LargestFree() const {
    machine::McbInfo b{};
    for (const machine::McbInfo& m : g_.pc().dos.Chain())
      if (m.owner == 0 && m.size > b.size) b = m;
    return b;
  }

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
  const uint16_t hs = Hs();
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
  const std::vector<uint16_t> words = {Hs(), 0x3000, Hs(), 0x3010};
  EXPECT_EQ(
      As(
          Slot::GetScreenSize, [&](machine::Pc& pc) { pc.memory.Write16(Hs(), 0x3000, 7); }, words),
      "");
  // The byte after the out-argument may not.
  EXPECT_NE(As(
                Slot::GetScreenSize, [&](machine::Pc& pc) { Flip(pc, HostByte(0x3002)); }, words),
            "");
}

TEST_F(GuardTest, OutArgumentWrapsWithinItsSegment) {
  const std::vector<uint16_t> words = {0x2000, 0xFFFF, Hs(), 0x3010};
  EXPECT_EQ(As(
                Slot::GetScreenSize,
                [](machine::Pc& pc) { pc.memory.Write16(0x2000, 0xFFFF, 0x1234); }, words),
            "");
}

// What an out-argument may have written comes from the slot's declaration and the call's own
// words, never from what the caller claims.
TEST_F(GuardTest, OutArgumentRightsComeFromTheSlot) {
  // Line's words may look like a far pointer; Line has no out-argument.
  EXPECT_NE(As(Slot::Line, [&](machine::Pc& pc) { pc.memory.Write16(Hs(), 0x3000, 7); },
               {Hs(), 0x3000, 0, 0}),
            "");
  // AllocBuffers writes the buffer's segment only when it holds a buffer afterwards.
  Call(Slot::FreeBuffers, {});
  const std::string v =
      As(Slot::AllocBuffers, [&](machine::Pc& pc) { pc.memory.Write16(Hs(), 0x3000, 0x1234); },
         {Hs(), 0x3000, 1, Hs(), 0x3010});
  EXPECT_NE(v.find("host block offset 3000"), std::string::npos) << v;
  EXPECT_EQ(As(Slot::AllocBuffers, [&](machine::Pc& pc) { pc.memory.Write8(Hs(), 0x3010, 8); },
               {Hs(), 0x3000, 1, Hs(), 0x3010}),
            "");
}

TEST_F(GuardTest, OutArgumentInTheWindowExemptsOnlyItsOwnBytes) {
  const std::vector<uint16_t> words = {machine::kWindowSegment, 0x0100, Hs(), 0x3010};
  auto outArg = [](machine::Pc& pc) { pc.memory.Write16(machine::kWindowSegment, 0x0100, 1023); };
  EXPECT_EQ(As(Slot::GetScreenSize, outArg, words), "");
  // Another display byte changed in the same call is reported.
  const std::string v = As(
      Slot::GetScreenSize,
      [&](machine::Pc& pc) {
        outArg(pc);
        pc.adapter.SetCell(0x5000, pc.adapter.Cell(0x5000) ^ 1);
      },
      words);
  EXPECT_NE(v.find("pixel (7, 160)"), std::string::npos) << v;
  // Window offset 7E20h reached through another segment, A7E0:0020, and written while the lower
  // half is shown; the call then shows the upper half, as CaptureRows may.
  const std::vector<uint16_t> other = {0, 0, 0xA7E0, 0x0020};
  EXPECT_EQ(As(
                Slot::CaptureRows,
                [&](machine::Pc& pc) {
                  pc.memory.Write16(0xA7E0, 0x0020, 0x1234);
                  pc.adapter.Out16(Port::kGcIndex, 0x100A);
                  g_.host().State().display.BankState = kBankUpper;
                },
                other),
            "");
}

TEST_F(GuardTest, CaptureBufferOnlyForTheEntriesThatUseIt) {
  struct Case {
    Slot slot;
    std::vector<uint16_t> words;
    uint16_t offset;
    bool allowed;
  };
  const Case cases[] = {
      {Slot::CaptureRows, {0, 2, Hs(), 0x3000}, 0x00FF, true},
      {Slot::CaptureRows, {0, 2, Hs(), 0x3000}, 0x0100, false},  // past the two rows asked for
      {Slot::CaptureRows, {0, 500, Hs(), 0x3000}, 0x3FFF, true},
      {Slot::DrawArc, {100, 100, 110, 100, 100, 110, 4, 3}, 0x3FFF, true},
      {Slot::WideLine, {0, 0, 30, 40, 11, 1}, 0x0100, true},     // the scan fill
      {Slot::WideLine, {0, 0, 30, 40, 11, 0}, 0x0100, false},    // the outline
      {Slot::WideLine, {10, 50, 100, 50, 5, 1}, 0x0100, false},  // a box
      {Slot::WideLine, {0, 0, 10, 10, 5, 1}, 0x0100, false},     // 45 degrees, lines
      {Slot::WideLineRel, {30, 40, 11, 0x0102}, 0x0100, true},
      {Slot::DrawBitmapRel, {Hs(), 0x3000, 1, 1, 0, 0, 7, 0, 1}, 0x2000, true},
      {Slot::DrawBitmapRel, {Hs(), 0x3000, 1, 1, 0, 0, 7, 0, 0}, 0x0000, false},
      {Slot::DrawOval, {100, 100, 20, 10, 1}, 0x0000, false},
      {Slot::Line, {}, 0x0100, false},
      {Slot::OpenGraphics, {Hs(), 0x3000, 1, Hs(), 0x3010}, 0x0010, false},
      {Slot::AllocBuffers, {Hs(), 0x3000, 1, Hs(), 0x3010}, 0x0010, false},
      {Slot::FreeBuffers, {}, 0x0010, false},
  };
  for (const Case& c : cases) {
    const uint32_t at = CaptureByte(c.offset);
    const std::string v = As(
        c.slot, [&](machine::Pc& pc) { Flip(pc, at); }, c.words);
    EXPECT_EQ(v.empty(), c.allowed) << static_cast<int>(c.slot) << " at " << c.offset << ": " << v;
    if (!c.allowed) {
      EXPECT_NE(v.find("CaptureBuffer offset"), std::string::npos) << v;
    }
  }
}

TEST_F(GuardTest, ScaleTableOnlyForSetScaleAndANewTable) {
  const uint32_t t = uint32_t{Vars().draw.ScaleTableSeg} << 4;
  EXPECT_EQ(As(Slot::SetScale, [&](machine::Pc& pc) { Flip(pc, t + 6); }), "");
  EXPECT_NE(As(Slot::PlotPoints, [&](machine::Pc& pc) { Flip(pc, t + 8); }), "");
  // A table held before the call is not AllocBuffers' to write.
  EXPECT_NE(As(Slot::AllocBuffers, [&](machine::Pc& pc) { Flip(pc, t + 8); },
               {Hs(), 0x3000, 4, Hs(), 0x3010}),
            "");
}

// No entry stores on the host's stack: neither in the frame the host pushed nor below it.
TEST_F(GuardTest, NeitherTheFrameNorTheStackBelowItMayChange) {
  const std::vector<uint16_t> words = {1, 2, 3, 4};
  // The frame: 4 argument words and the return address below the stack top FFFEh.
  const uint16_t frame = static_cast<uint16_t>(host::Harness::kStackTop - 12);
  EXPECT_NE(As(
                Slot::Line, [&](machine::Pc& pc) { Flip(pc, HostByte(0xF800)); }, words),
            "");
  EXPECT_NE(As(
                Slot::Line, [&](machine::Pc& pc) { Flip(pc, HostByte(frame - 1)); }, words),
            "");
  for (const uint16_t off :
       {frame, uint16_t(frame + 3), uint16_t(frame + 4), uint16_t(frame + 11)}) {
    const std::string v = As(
        Slot::Line, [&](machine::Pc& pc) { Flip(pc, HostByte(off)); }, words);
    EXPECT_NE(v.find("the call's frame"), std::string::npos) << off << ": " << v;
  }
  EXPECT_NE(As(
                Slot::Line, [&](machine::Pc& pc) { Flip(pc, HostByte(0xFFFE)); }, words),
            "");
  EXPECT_NE(As(
                Slot::Line, [&](machine::Pc& pc) { Flip(pc, HostByte(0xEFFF)); }, words),
            "");
}

TEST_F(GuardTest, FreedBlockMayNotBeWritten) {
  const uint32_t old = CaptureByte(0x10);
  Call(Slot::FreeBuffers, {});
  ASSERT_EQ(Vars().display.CaptureBufferSeg, 0);
  EXPECT_NE(As(Slot::CaptureRows, [&](machine::Pc& pc) { Flip(pc, old); }, {0, 1, Hs(), 0x3000}),
            "");
}

TEST_F(GuardTest, DriverImageMayNotBeWritten) {
  const uint32_t image = uint32_t{g_.host().CodeSeg()} << 4;
  const std::string v = As(Slot::Text, [&](machine::Pc& pc) { Flip(pc, image + 0x80); });
  EXPECT_NE(v.find("driver image"), std::string::npos) << v;
}

// The image's stubs keep the caller's registers in the entry frame of the code segment, on
// every call; the data segment word in front of it and the stubs behind it are code.
TEST_F(GuardTest, EntryFrameOnlyBetweenTheDataSegmentWordAndTheStubs) {
  const host::LinearRange frame = g_.host().EntryFrameRange();
  EXPECT_EQ(As(Slot::SetColor, [&](machine::Pc& pc) { Flip(pc, frame.begin); }), "");
  EXPECT_EQ(As(Slot::SetColor, [&](machine::Pc& pc) { Flip(pc, frame.end - 1); }), "");
  EXPECT_NE(As(Slot::SetColor, [&](machine::Pc& pc) { Flip(pc, frame.begin - 1); }), "");
  EXPECT_NE(As(Slot::SetColor, [&](machine::Pc& pc) { Flip(pc, frame.end); }), "");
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

TEST_F(GuardTest, HostForbidsOnlyTheFrameTheDriversCodeVariablesAndStackAndTheirBlocks) {
  const host::Harness& host = g_.host();
  const uint32_t hostMcb = (uint32_t{host.HostSeg()} << 4) - 16;
  const uint32_t imageMcb = (uint32_t{host.CodeSeg()} << 4) - 16;
  EXPECT_TRUE(HostForbids(host, 4, hostMcb));
  EXPECT_TRUE(HostForbids(host, 4, hostMcb + 15));
  EXPECT_TRUE(HostForbids(host, 4, imageMcb + 1));  // the owner word
  EXPECT_TRUE(HostForbids(host, 4, imageMcb + 3));  // the size word
  EXPECT_FALSE(HostForbids(host, 4, hostMcb - 1));
  EXPECT_FALSE(HostForbids(host, 4, HostByte(0)));
  EXPECT_FALSE(HostForbids(host, 4, uint32_t{host::Harness::kFirstFreeMcb} << 4));
  EXPECT_FALSE(HostForbids(host, 4, HostByte(0x1000)));
  EXPECT_FALSE(HostForbids(host, 4, HostByte(0xFFF1)));  // below Line's frame
  EXPECT_TRUE(HostForbids(host, 4, HostByte(0xFFF2)));
  EXPECT_TRUE(HostForbids(host, 4, HostByte(0xFFFD)));
  EXPECT_TRUE(HostForbids(host, 0, HostByte(0xFFFA)));
  EXPECT_FALSE(HostForbids(host, 0, HostByte(0xFFF9)));
  EXPECT_TRUE(HostForbids(host, 4, (uint32_t{host.CodeSeg()} << 4) + 0x80));
  EXPECT_FALSE(HostForbids(host, 4, uint32_t{host.DataSeg()} << 4));
  EXPECT_TRUE(HostForbids(host, 4, host.VariablesRange().begin));
  EXPECT_TRUE(HostForbids(host, 4, host.VariablesRange().end - 1));
  EXPECT_FALSE(HostForbids(host, 4, host.CStringBufferRange().begin));
  EXPECT_TRUE(HostForbids(host, 4, host.PrivateStackRange().begin));
  EXPECT_TRUE(HostForbids(host, 4, host.PrivateStackRange().end - 1));
  EXPECT_FALSE(HostForbids(host, 4, CaptureByte(0x100)));
  for (const machine::McbInfo& b : g_.pc().dos.Chain()) {
    const bool own = b.mcb + 1 == host.HostSeg() || b.mcb + 1 == host.CodeSeg();
    EXPECT_EQ(HostForbids(host, 4, uint32_t{b.mcb} << 4), own) << b.mcb;
    if (b.owner == 0) {
      EXPECT_FALSE(HostForbids(host, 4, (uint32_t{b.mcb} + 1) << 4));
    }
  }
}

machine::Regs Int21(machine::Pc& pc, uint8_t function, uint16_t bx, uint16_t es = 0) {
  machine::Regs r;
  r.ax = static_cast<uint16_t>(function << 8);
  r.bx = bx;
  r.es = es;
  pc.dos.Int21(r);
  return r;
}

TEST_F(GuardTest, StrayBlockIsReported) {
  const std::string v = As(Slot::AllocBuffers, [](machine::Pc& pc) { Int21(pc, 0x48, 16); },
                           {Hs(), 0x3000, 4, Hs(), 0x3010});
  EXPECT_NE(v.find("blocks other than the driver's"), std::string::npos) << v;
}

TEST_F(GuardTest, DosFromADrawingEntryIsReported) {
  EXPECT_EQ(As(Slot::Line, [](machine::Pc& pc) { Int21(pc, 0x48, 0xFF00); }), "called DOS");
}

// An allocating entry may change the control blocks only as its DOS calls, replayed on the
// memory before the call, change them; free memory and the blocks' other bytes stay.
TEST_F(GuardTest, AllocatingEntryChangesOnlyWhatItsDosCallsChange) {
  const std::vector<uint16_t> words = {Hs(), 0x3000, 4, Hs(), 0x3010};
  // The real entries pass: free both blocks, allocate them again.
  EXPECT_EQ(As(Slot::FreeBuffers, [&](machine::Pc&) { g_.host().Call(3, {}); }), "");
  EXPECT_EQ(As(
                Slot::AllocBuffers,
                [&](machine::Pc&) { g_.host().Call(2, std::span<const uint16_t>(words)); }, words),
            "");
  EXPECT_NE(Vars().display.CaptureBufferSeg, 0);
  const machine::McbInfo free = LargestFree();
  ASSERT_GT(free.size, 0x100);
  const uint32_t freeData = (uint32_t{free.mcb} + 1) << 4;
  // The probe every allocation starts with, then a byte of free memory.
  std::string v = As(
      Slot::AllocBuffers,
      [&](machine::Pc& pc) {
        Int21(pc, 0x48, 0xFF00);
        Flip(pc, freeData + 0x40);
      },
      words);
  EXPECT_NE(v.find("free memory"), std::string::npos) << v;
  // A byte of a control block that no DOS call writes.
  v = As(Slot::FreeBuffers,
         [&](machine::Pc& pc) {
           Int21(pc, 0x48, 0xFF00);
           Flip(pc, (uint32_t{free.mcb} << 4) + 8);
         },
         {});
  EXPECT_NE(v.find("MCB"), std::string::npos) << v;
  // A forged size between two DOS calls: DOS's answer is not what the memory before gives.
  v = As(
      Slot::AllocBuffers,
      [&](machine::Pc& pc) {
        Int21(pc, 0x48, 0xFF00);
        pc.memory.Ram()[(uint32_t{free.mcb} << 4) + 3] ^= 0x10;
        Int21(pc, 0x48, 0xFF00);
      },
      words);
  EXPECT_NE(v.find("changed DOS's memory between its calls"), std::string::npos) << v;
  g_.pc().memory.Ram()[(uint32_t{free.mcb} << 4) + 3] ^= 0x10;
  g_.guard().Rebase(g_.pc(), g_.host());
  // Freeing a block that is not the driver's.
  v = As(Slot::CloseGraphics, [&](machine::Pc& pc) { Int21(pc, 0x49, 0, Hs()); });
  EXPECT_NE(v.find("not the driver's"), std::string::npos) << v;
}

// A status pointer into free memory where the call's own allocation puts a control block: the
// entry writes where it was told, and the chain it damages is the host's doing. Everything else
// is still checked.
TEST_F(GuardTest, OutArgumentWhereTheCallPutsAControlBlock) {
  // Where an allocation with no table puts the CaptureBuffer's control block.
  Call(Slot::FreeBuffers, {});
  Call(Slot::AllocBuffers, {Hs(), 0x3000, 1, Hs(), 0x3010});
  const uint16_t cap = Vars().display.CaptureBufferSeg;
  Call(Slot::FreeBuffers, {});
  const uint32_t mcb = (uint32_t{cap} - 1) << 4;
  const uint16_t seg = static_cast<uint16_t>(mcb >> 4);
  const std::vector<uint16_t> words = {Hs(), 0x3000, 1, seg, 0};
  auto call = [&](machine::Pc&) { g_.host().Call(2, std::span<const uint16_t>(words)); };
  EXPECT_EQ(As(Slot::AllocBuffers, call, words), "");
  EXPECT_EQ(g_.pc().memory.Ram()[mcb], 0);  // status 0 over the block's signature
  EXPECT_FALSE(g_.pc().dos.ChainIntact());
  // The same host error, and a stray write into the host's block besides.
  Call(Slot::FreeBuffers, {});
  g_.guard().Rebase(g_.pc(), g_.host());
  EXPECT_NE(As(
                Slot::AllocBuffers,
                [&](machine::Pc& pc) {
                  call(pc);
                  Flip(pc, HostByte(0x4000));
                },
                words),
            "");
}

TEST_F(GuardTest, DrawingOnlyInsideTheClipWindowOnTheScreen) {
  struct Case {
    int16_t l, t, r, b, ox, oy;
    uint16_t scale;
    int x, y;
    bool allowed;
  };
  const Case cases[] = {
      {0, 0, 1023, 767, 0, 0, 1, 500, 500, true},
      {100, 100, 199, 199, 100, 100, 1, 150, 150, true},
      {100, 100, 199, 199, 100, 100, 1, 100, 199, true},
      {100, 100, 199, 199, 100, 100, 1, 99, 150, false},
      {100, 100, 199, 199, 100, 100, 1, 200, 150, false},
      {100, 100, 199, 199, 100, 100, 1, 150, 99, false},
      {100, 100, 199, 199, 100, 100, 1, 150, 200, false},
      // The origin moves the window; it does not widen it.
      {0, 0, 99, 99, 500, 500, 1, 550, 550, true},
      {0, 0, 99, 99, 500, 500, 1, 50, 50, false},
      {0, 0, 99, 99, 500, 500, 1, 600, 550, false},
      // Nor does the scale: 400 host units at scale 4 are 100 pixels.
      {0, 0, 399, 399, 0, 0, 4, 99, 99, true},
      {0, 0, 399, 399, 0, 0, 4, 150, 10, false},
      // A window with its corners reversed holds nothing.
      {200, 0, 100, 767, 0, 0, 1, 150, 10, false},
  };
  for (const Case& c : cases) {
    Window(c.l, c.t, c.r, c.b, c.ox, c.oy);
    Call(Slot::SetScale, {c.scale});
    const std::string v = As(Slot::Line, [&](machine::Pc& pc) { Pixel(pc, c.x, c.y); });
    EXPECT_EQ(v.empty(), c.allowed) << c.x << "," << c.y << ": " << v;
    if (!c.allowed) {
      EXPECT_NE(v.find("outside the clip window"), std::string::npos) << v;
    }
  }
  Call(Slot::SetScale, {1});
}

TEST_F(GuardTest, DrawingExceptionsOfEachEntry) {
  Window(100, 100, 199, 199, 100, 100);
  // Bitmap text's overbars reach two rows above the window.
  EXPECT_EQ(As(Slot::Text, [](machine::Pc& pc) { Pixel(pc, 150, 98); }), "");
  EXPECT_NE(As(Slot::Text, [](machine::Pc& pc) { Pixel(pc, 150, 97); }), "");
  EXPECT_NE(As(Slot::Line, [](machine::Pc& pc) { Pixel(pc, 150, 98); }), "");
  // The banner ignores the window.
  EXPECT_EQ(As(Slot::ShowBanner, [](machine::Pc& pc) { Pixel(pc, 487, 21); }), "");
  EXPECT_NE(As(Slot::ShowBanner, [](machine::Pc& pc) { Pixel(pc, 488, 28); }), "");
  EXPECT_NE(As(Slot::ShowBanner, [](machine::Pc& pc) { Pixel(pc, 10, 29); }), "");
  // The arrow is drawn right of and below the window, and removed from there.
  auto cursor = [&](uint16_t visible, uint16_t x, uint16_t y) {
    return [=, this](machine::Pc&) { g_.host().Call(13, {visible, x, y}); };
  };
  EXPECT_EQ(As(Slot::ShowCursor, cursor(1, 300, 400), {1, 300, 400}), "");
  EXPECT_EQ(Vars().draw.CursorShown, 1);
  EXPECT_EQ(As(Slot::ShowCursor, cursor(1, 301, 450), {1, 301, 450}), "");
  EXPECT_NE(As(Slot::ShowCursor,
               [&](machine::Pc& pc) {
                 cursor(0, 0, 0)(pc);
                 Pixel(pc, 310, 470);
               },
               {0, 0, 0}),
            "");
  // A saved region goes back where it was, whatever the window.
  Call(Slot::SaveRegion, {0, 600, 15, 609});
  EXPECT_EQ(As(Slot::RestoreRegion,
               [&](machine::Pc& pc) {
                 g_.host().Call(50, {});
                 Pixel(pc, 15, 609);
               }),
            "");
  EXPECT_NE(As(Slot::RestoreRegion, [](machine::Pc& pc) { Pixel(pc, 15, 609); }), "");
  // Only the first open clears the screen.
  EXPECT_NE(As(Slot::OpenGraphics, [](machine::Pc& pc) { Pixel(pc, 0, 0); },
               {Hs(), 0x3000, 1, Hs(), 0x3010}),
            "");
}

TEST_F(GuardTest, DriverStateOnlyAsTheSlotsRuleSays) {
  struct Case {
    Slot slot;
    void (*change)(DriverVariables&, int);
    const char* field;  // empty when the slot may change it
  };
  const Case cases[] = {
      {Slot::SetColor,
       [](DriverVariables& v, int d) { v.draw.Color = static_cast<uint8_t>(v.draw.Color ^ d); },
       ""},
      {Slot::Line,
       [](DriverVariables& v, int d) { v.draw.Color = static_cast<uint8_t>(v.draw.Color ^ d); },
       "draw.Color"},
      {Slot::Line,
       [](DriverVariables& v, int d) { v.draw.CurX = static_cast<int16_t>(v.draw.CurX ^ d); }, ""},
      {Slot::Line,
       [](DriverVariables& v, int d) { v.draw.Scale = static_cast<uint16_t>(v.draw.Scale ^ d); },
       "draw.Scale"},
      {Slot::GetScale,
       [](DriverVariables& v, int d) {
         v.draw.ClipLeft = static_cast<int16_t>(v.draw.ClipLeft ^ d);
       },
       "draw.ClipLeft"},
      {Slot::MoveTo,
       [](DriverVariables& v, int d) { v.draw.CursorX = static_cast<int16_t>(v.draw.CursorX ^ d); },
       "draw.CursorX"},
      {Slot::SaveState,
       [](DriverVariables& v, int d) {
         v.draw.Saved.CurY = static_cast<int16_t>(v.draw.Saved.CurY ^ d);
       },
       ""},
      {Slot::SetOrigin,
       [](DriverVariables& v, int d) {
         v.draw.Saved.CurY = static_cast<int16_t>(v.draw.Saved.CurY ^ d);
       },
       "draw.Saved.CurY"},
      {Slot::Text,
       [](DriverVariables& v, int d) {
         v.text.AlternateSymbolFlag = static_cast<uint8_t>(v.text.AlternateSymbolFlag ^ d);
       },
       "text.AlternateSymbolFlag"},
      {Slot::StrokeText,
       [](DriverVariables& v, int d) {
         v.text.AlternateSymbolFlag = static_cast<uint8_t>(v.text.AlternateSymbolFlag ^ d);
       },
       ""},
      {Slot::SetColor,
       [](DriverVariables& v, int d) {
         v.display.ColorMap[3] = static_cast<uint8_t>(v.display.ColorMap[3] ^ d);
       },
       "ColorMap"},
      {Slot::GetColor,
       [](DriverVariables& v, int d) {
         v.display.BankState = static_cast<uint8_t>(v.display.BankState ^ d);
       },
       "display.BankState"},
  };
  for (const Case& c : cases) {
    const std::string v = As(c.slot, [&](machine::Pc&) { c.change(g_.host().State(), 1); });
    if (c.field[0] == 0) {
      EXPECT_EQ(v, "") << c.field;
    } else {
      EXPECT_NE(v.find(c.field), std::string::npos) << c.field << ": " << v;
    }
    c.change(g_.host().State(), 1);  // put it back
  }
}

// The written-page fast path and the full compare of all memory give the same verdicts for
// writes through the address space; only the full compare sees writes that bypass it.
TEST_F(GuardTest, FastPathEqualsFullCompare) {
  const uint32_t cap = CaptureByte(0x200);
  const std::vector<std::pair<Slot, uint32_t>> strays = {
      {Slot::GetScreenSize, HostByte(0x3000)},
      {Slot::Line, HostByte(0x2FFF)},
      {Slot::Line, HostByte(0xFFF0)},
      {Slot::Line, HostByte(0xF000)},
      {Slot::Line, cap},
      {Slot::DrawArc, cap},
      {Slot::Text, uint32_t{g_.host().CodeSeg()} << 4},
  };
  for (const auto& [slot, at] : strays) {
    std::string verdicts[2];
    for (const bool full : {false, true}) {
      g_.guard().SetFullCompare(full);
      const std::string v = As(slot, [&](machine::Pc& pc) { Flip(pc, at); });
      verdicts[full] = v.substr(0, v.find(" changed"));
    }
    EXPECT_EQ(verdicts[0], verdicts[1]) << at;
  }
  // Display memory: the fast path compares only the blocks the adapter marked written, the full
  // compare every byte. A byte changed inside and outside a small window, at both ends of a
  // block and of a row, on the last visible and first off-screen byte, in the driver's
  // off-screen areas and at the end of memory: the same verdicts, and after a finding (the
  // baseline retaken) or a clean call the next case sees only its own change.
  Window(100, 100, 299, 199, 0, 0);
  const uint32_t planeBytes = g_.pc().adapter.PlaneBytes();
  const uint32_t cells[] = {0,
                            15,
                            16,
                            127,
                            128,
                            150 * 128 + 13,
                            150 * 128 + 40,
                            Guard::kVisibleBytes - 1,
                            Guard::kVisibleBytes,
                            Guard::kCursorAreaBegin,
                            Guard::kCursorAreaEnd - 1,
                            Guard::kRegionStoreBegin + 17,
                            planeBytes - 1};
  for (const Slot slot : {Slot::Line, Slot::ShowCursor, Slot::SaveRegion})
    for (const uint32_t cell : cells) {
      std::string verdicts[2];
      for (const bool full : {false, true}) {
        g_.guard().SetFullCompare(full);
        const std::string v = As(slot, [&](machine::Pc& pc) {
          pc.adapter.SetCell(cell, pc.adapter.Cell(cell) ^ 0x00010001u);
          Touch(pc);
        });
        verdicts[full] = v.substr(0, v.find(" changed"));
      }
      EXPECT_EQ(verdicts[0], verdicts[1]) << "display byte " << cell;
    }
  EXPECT_NE(As(Slot::Line, [](machine::Pc& pc) { Pixel(pc, 300, 300); }), "");
  EXPECT_EQ(As(Slot::Line, [](machine::Pc& pc) { Pixel(pc, 50, 50); }), "");
  Window(0, 0, 1023, 767, 0, 0);
  g_.guard().SetFullCompare(false);
  auto bypass = [&](machine::Pc& pc) { pc.memory.Ram()[HostByte(0x3000)] ^= 1; };
  g_.guard().SetFullCompare(true);
  EXPECT_NE(As(Slot::Line, bypass), "");
  g_.guard().SetFullCompare(false);
  EXPECT_EQ(As(Slot::Line, bypass), "");
  g_.guard().Rebase(g_.pc(), g_.host());
  // Display memory changed without a window access is seen by the full compare alone.
  auto quiet = [](machine::Pc& pc) { pc.adapter.SetCell(0x100, pc.adapter.Cell(0x100) ^ 1); };
  g_.guard().SetFullCompare(true);
  EXPECT_NE(As(Slot::GetColor, quiet), "");
  g_.guard().SetFullCompare(false);
}

TEST_F(GuardTest, OffScreenMemoryOutsideTheDriversAreas) {
  auto at = [](uint32_t addr) {
    return [addr](machine::Pc& pc) {
      pc.adapter.SetCell(addr, pc.adapter.Cell(addr) ^ 1);
      Touch(pc);
    };
  };
  EXPECT_EQ(As(Slot::ShowCursor, at(Guard::kCursorAreaBegin + 29)), "");
  EXPECT_NE(As(Slot::ShowCursor, at(Guard::kCursorAreaEnd)), "");
  EXPECT_EQ(As(Slot::SaveRegion, at(Guard::kRegionStoreBegin + 500)), "");
  EXPECT_NE(As(Slot::Line, at(Guard::kRegionStoreBegin)), "");
  EXPECT_NE(As(Slot::Line, at(Guard::kVisibleBytes)), "");
  // SaveRegion may write its store but not the screen.
  EXPECT_NE(As(Slot::SaveRegion, at(0x100)), "");
}

TEST_F(GuardTest, WindowWritesFromAnEntryThatDrawsNothing) {
  const std::string v = As(Slot::SetColor, [](machine::Pc& pc) { pc.adapter.WindowWrite(0, 0); });
  EXPECT_NE(v.find("draws nothing"), std::string::npos) << v;
}

TEST_F(GuardTest, AdapterLeftOutOfItsRestingState) {
  EXPECT_NE(As(Slot::Line, [](machine::Pc& pc) { pc.adapter.Out16(Port::kGcIndex, 0x0105); }), "");
  As(Slot::Line, [](machine::Pc& pc) { pc.adapter.Out16(Port::kGcIndex, 0x0005); });
  EXPECT_NE(As(Slot::Line, [](machine::Pc& pc) { pc.adapter.Out16(Port::kGcIndex, 0x1009); }), "");
  As(Slot::Line, [](machine::Pc& pc) { pc.adapter.Out16(Port::kGcIndex, 0x0009); });
  // BankState says lower half while PR0B shows the upper one.
  EXPECT_NE(As(Slot::Line, [](machine::Pc& pc) { pc.adapter.Out16(Port::kGcIndex, 0x100A); }), "");
}

TEST_F(GuardTest, WorkBeyondTheSlotsBound) {
  const std::string v = As(Slot::SetOrigin, [](machine::Pc& pc) {
    for (int i = 0; i < 1000; ++i) (void)pc.adapter.WindowRead(0);
  });
  EXPECT_NE(v.find("more than the bound"), std::string::npos) << v;
}

// On a board whose second bank register does not map, the largest region from the top rows (two
// bank writes for each byte it copies) goes to the store and back within the slot's bound of
// work and without a write the guard forbids; a finding ends the process.
TEST_F(GuardTest, LargestRegionOnTheOneBankBoard) {
  g_.Reset(machine::PcConfig{.secondBank = false}, kDefaultHostMagic);
  const uint16_t hs = g_.host().HostSeg();
  const uint16_t words[] = {hs, 0x200, 4, hs, 0x210};
  g_.Call(Slot::OpenGraphics, words);
  ASSERT_EQ(Vars().display.SingleBank, kSingleBank);
  Window(0, 0, 1023, 767, 0, 0);
  Call(Slot::SaveRegion, {0, 0, 1023, 253});  // 254 rows of 128 bytes: 32,512 of the store
  ASSERT_EQ(Vars().draw.RegionSaved, 0xFF);
  Call(Slot::RestoreRegion, {});
  Call(Slot::ShowCursor, {1, 100, 100});
  Call(Slot::ShowCursor, {1, 100, 505});
  Call(Slot::ShowCursor, {0, 0, 0});
}

}  // namespace
}  // namespace wd::fuzz
