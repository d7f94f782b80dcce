// The stand-in DOS memory manager and print-string, through int 21h as a program calls it.
#include <gtest/gtest.h>

#include <vector>

#include "machine/pc.h"

namespace wd::machine {
namespace {

namespace Port = machine::Port;

class DosTest : public ::testing::Test {
 protected:
  // 1000h paragraphs of conventional memory from the first control block at 100h.
  DosTest() : pc_(PcConfig{.memoryTop = 0x1101}) {}

  Regs Int21(uint16_t ax, uint16_t bx = 0, uint16_t es = 0) {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.es = es;
    pc_.dos.Int21(r);
    return r;
  }
  uint16_t Alloc(uint16_t n) {
    const Regs r = Int21(0x4800, n);
    EXPECT_FALSE(r.carry);
    return r.ax;
  }
  Pc pc_;
};

TEST_F(DosTest, FirstFitSplitsTheFirstBlockLargeEnough) {
  EXPECT_EQ(pc_.dos.LargestFree(), 0x1000);
  const uint16_t a = Alloc(0x100);
  const uint16_t b = Alloc(0x200);
  const uint16_t c = Alloc(0x100);
  EXPECT_EQ(a, 0x101);
  EXPECT_EQ(b, 0x202);
  EXPECT_EQ(c, 0x403);
  Int21(0x4900, 0, b);
  // 80h fits the hole where b was: first fit takes it there, not above c.
  EXPECT_EQ(Alloc(0x80), 0x202);
  EXPECT_TRUE(pc_.dos.ChainIntact());
}

TEST_F(DosTest, RefusalReportsErrorEightAndTheLargestBlock) {
  Alloc(0x100);
  const Regs r = Int21(0x4800, 0xFF00);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, 8);
  EXPECT_EQ(r.bx, 0x1000 - 0x101);
  // The largest block is granted exactly, leaving nothing.
  const Regs all = Int21(0x4800, r.bx);
  EXPECT_FALSE(all.carry);
  EXPECT_EQ(pc_.dos.LargestFree(), 0);
}

TEST_F(DosTest, ZeroParagraphRequestIsValid) {
  const uint16_t z = Alloc(0);
  const uint16_t next = Alloc(0x10);
  EXPECT_EQ(next, z + 1);
  EXPECT_EQ(Int21(0x4900, 0, z).carry, false);
}

TEST_F(DosTest, FreedNeighboursMergeIntoOneBlock) {
  const uint16_t a = Alloc(0x100);
  const uint16_t b = Alloc(0x100);
  const uint16_t c = Alloc(0x100);
  Alloc(0x100);
  Int21(0x4900, 0, a);
  Int21(0x4900, 0, c);
  Int21(0x4900, 0, b);
  const auto chain = pc_.dos.Chain();
  ASSERT_GE(chain.size(), 3u);
  EXPECT_EQ(chain[0], (McbInfo{0x100, 0, 0x302, false}));  // a, b, c and two control blocks
  EXPECT_EQ(Alloc(0x302), a);
}

TEST_F(DosTest, FreeOfANonBlockIsErrorNine) {
  const uint16_t a = Alloc(0x100);
  const Regs r = Int21(0x4900, 0, static_cast<uint16_t>(a + 1));
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, 9);
  EXPECT_TRUE(pc_.dos.ChainIntact());
}

TEST_F(DosTest, DamagedChainIsErrorSeven) {
  const uint16_t a = Alloc(0x100);
  pc_.memory.Ram()[Linear(static_cast<uint16_t>(a - 1), 0)] = 'X';
  const Regs r = Int21(0x4800, 0x10);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, 7);
}

TEST_F(DosTest, ResizeShrinksAlwaysAndGrowsIntoFreeSpace) {
  const uint16_t a = Alloc(0x100);
  const uint16_t b = Alloc(0x100);
  EXPECT_FALSE(Int21(0x4A00, 0x40, a).carry);  // shrink a
  EXPECT_EQ(Alloc(0x20), a + 0x41);            // the freed tail is reused
  // Grow b into the free space above it.
  EXPECT_FALSE(Int21(0x4A00, 0x800, b).carry);
  // Too large: error 8 and the most b can have.
  const Regs r = Int21(0x4A00, 0xF000, b);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, 8);
  EXPECT_EQ(r.bx, 0x1101 - b);
  EXPECT_TRUE(pc_.dos.ChainIntact());
  EXPECT_EQ(Int21(0x4A00, 0x10, 0x0999).ax, 9);
}

TEST_F(DosTest, PrintStringStopsAtTheDollar) {
  const char text[] = "hello\r\n$ignored";
  for (size_t i = 0; i < sizeof(text); ++i)
    pc_.memory.Write8(0x2000, static_cast<uint16_t>(i), text[i]);
  Regs r;
  r.ax = 0x0900;
  r.ds = 0x2000;
  r.dx = 0;
  pc_.dos.Int21(r);
  EXPECT_EQ(pc_.dos.Console(), "hello\r\n");
}

TEST(VideoBios, SetModeGetModePageAndCursor) {
  Pc pc;
  Regs r;
  r.ax = 0x0F00;
  pc.bios.Int10(r);
  EXPECT_EQ(r.ax & 0xFF, 3);
  pc.adapter.Out16(Port::kGcIndex, 0x1803);
  r = {};
  r.ax = 0x005D;
  pc.bios.Int10(r);
  EXPECT_EQ(pc.bios.Mode(), 0x5D);
  // The mode set leaves write mode 0, function 0, map mask 0Fh, bit mask FFh, no set/reset.
  EXPECT_EQ(pc.adapter.GcRegister(0x03), 0);
  EXPECT_EQ(pc.adapter.GcRegister(0x05), 0);
  EXPECT_EQ(pc.adapter.GcRegister(0x08), 0xFF);
  EXPECT_EQ(pc.adapter.GcRegister(0x01), 0);
  EXPECT_EQ(pc.adapter.SeqRegister(0x02), 0x0F);
  r = {};
  r.ax = 0x0502;
  pc.bios.Int10(r);
  r = {};
  r.ax = 0x0200;
  r.bx = 0x0200;
  r.dx = 0x0A05;
  pc.bios.Int10(r);
  EXPECT_EQ(pc.bios.Cursor(2), 0x0A05);
  r = {};
  r.ax = 0x0F00;
  pc.bios.Int10(r);
  EXPECT_EQ(r.ax & 0xFF, 0x5D);
  EXPECT_EQ(r.bx >> 8, 2);
}

TEST(VideoBios, AdapterWithoutTheModeLeavesTheModeUnchanged) {
  Pc pc(PcConfig{.hasMode5D = false});
  Regs r;
  r.ax = 0x005D;
  pc.bios.Int10(r);
  EXPECT_EQ(pc.bios.Mode(), 3);
}

}  // namespace
}  // namespace wd::machine
