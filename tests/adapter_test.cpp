// The stand-in adapter's registers against a plain per-plane, per-bit reference of the VGA
// write and read paths, plus the WD90C00 lock and the dual-bank window mapping.
#include "machine/adapter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace wd::machine {
namespace {

namespace Port = machine::Port;

struct WriteSettings {
  uint8_t writeMode, function, rotate, mapMask, bitMask, setReset, enableSetReset;
};

// One plane's byte after a write, done bit by bit as the VGA documentation describes it.
uint8_t ReferencePlane(const WriteSettings& r, int plane, uint8_t cpu, uint8_t latch, uint8_t old) {
  if (!(r.mapMask & (1 << plane))) return old;
  if (r.writeMode == 1) return latch;
  const uint8_t rotated = static_cast<uint8_t>((cpu >> r.rotate) | (cpu << ((8 - r.rotate) & 7)));
  uint8_t mask = r.bitMask;
  uint8_t data = 0;
  for (int bit = 0; bit < 8; ++bit) {
    bool d;
    switch (r.writeMode) {
      case 0:
        d = (r.enableSetReset >> plane) & 1 ? (r.setReset >> plane) & 1 : (rotated >> bit) & 1;
        break;
      case 2:
        d = (cpu >> plane) & 1;
        break;
      default:
        d = (r.setReset >> plane) & 1;
        break;
    }
    if (d) data |= static_cast<uint8_t>(1 << bit);
  }
  if (r.writeMode == 3) mask &= rotated;
  switch (r.function) {
    case 1:
      data &= latch;
      break;
    case 2:
      data |= latch;
      break;
    case 3:
      data ^= latch;
      break;
    default:
      break;
  }
  return static_cast<uint8_t>((data & mask) | (latch & ~mask));
}

void Program(Adapter& a, const WriteSettings& r) {
  a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x05 | (r.writeMode << 8)));
  a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x03 | (((r.function << 3) | r.rotate) << 8)));
  a.Out16(Port::kSeqIndex, static_cast<uint16_t>(0x02 | (r.mapMask << 8)));
  a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x08 | (r.bitMask << 8)));
  a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x00 | (r.setReset << 8)));
  a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x01 | (r.enableSetReset << 8)));
}

// Every write mode and function with every map mask, under random bit masks, set/reset,
// rotations, latches and data, against the reference.
TEST(AdapterWrite, AllModesFunctionsAndMasksMatchTheReference) {
  std::mt19937 rng(12345);
  Adapter a(0x1000);
  int cases = 0;
  for (uint8_t wm = 0; wm < 4; ++wm)
    for (uint8_t fn = 0; fn < 4; ++fn)
      for (uint8_t mm = 0; mm < 16; ++mm)
        for (int trial = 0; trial < 24; ++trial) {
          const WriteSettings r{wm,
                                fn,
                                static_cast<uint8_t>(trial < 12 ? 0 : rng() & 7),
                                mm,
                                static_cast<uint8_t>(trial % 3 == 0 ? 0xFF : rng()),
                                static_cast<uint8_t>(rng() & 15),
                                static_cast<uint8_t>(rng() & 15)};
          const uint32_t latchCell = static_cast<uint32_t>(rng());
          const uint32_t oldCell = static_cast<uint32_t>(rng());
          const uint8_t cpu = static_cast<uint8_t>(rng());
          a.SetCell(0x10, latchCell);
          a.SetCell(0x20, oldCell);
          a.Out16(Port::kGcIndex, 0x0005);  // read mode 0 for the latch load
          (void)a.WindowRead(0x10);
          Program(a, r);
          a.WindowWrite(0x20, cpu);
          for (int p = 0; p < 4; ++p) {
            const uint8_t want =
                ReferencePlane(r, p, cpu, static_cast<uint8_t>(latchCell >> (8 * p)),
                               static_cast<uint8_t>(oldCell >> (8 * p)));
            ASSERT_EQ(a.PlaneByte(p, 0x20), want)
                << "wm " << int(wm) << " fn " << int(fn) << " mm " << int(mm) << " plane " << p;
          }
          ++cases;
        }
  EXPECT_EQ(cases, 4 * 4 * 16 * 24);
}

// The driver's own idiom, worked by hand: a latched OR and XOR of a mask into chosen planes.
TEST(AdapterWrite, LatchedMaskWritesByHand) {
  Adapter a;
  a.SetCell(0x40, 0x0F0F0F0F);       // planes 0..3 hold 0Fh
  a.Out16(Port::kSeqIndex, 0x0502);  // map mask planes 0 and 2
  a.Out16(Port::kGcIndex, 0x1003);   // OR
  (void)a.WindowRead(0x40);
  a.WindowWrite(0x40, 0xC0);
  EXPECT_EQ(a.Cell(0x40), 0x0FCF0FCFu);
  a.Out16(Port::kGcIndex, 0x1803);  // XOR
  (void)a.WindowRead(0x40);
  a.WindowWrite(0x40, 0x81);
  EXPECT_EQ(a.Cell(0x40), 0x0F4E0F4Eu);
  a.Out16(Port::kSeqIndex, 0x0F02);
  a.Out16(Port::kGcIndex, 0x0803);  // AND with 0 clears every plane whatever the latches hold
  a.WindowWrite(0x40, 0x00);
  EXPECT_EQ(a.Cell(0x40), 0u);
}

TEST(AdapterWrite, WriteMode1CopiesTheLatches) {
  Adapter a;
  a.SetCell(0x100, 0xA1B2C3D4);
  a.Out16(Port::kGcIndex, 0x0105);
  a.Out16(Port::kSeqIndex, 0x0F02);
  (void)a.WindowRead(0x100);
  a.WindowWrite(0x200, 0x00);
  EXPECT_EQ(a.Cell(0x200), 0xA1B2C3D4u);
}

TEST(AdapterWrite, WriteMode2IgnoresSetReset) {
  Adapter a;
  a.Out16(Port::kGcIndex, 0x0F01);  // enable set/reset on all planes
  a.Out16(Port::kGcIndex, 0x0000);  // set/reset value 0
  a.Out16(Port::kGcIndex, 0x0205);  // write mode 2
  a.WindowWrite(0x10, 0x05);
  EXPECT_EQ(a.Cell(0x10), 0x00FF00FFu);
}

TEST(AdapterRead, ReadMapSelectAndColorCompare) {
  Adapter a;
  a.SetCell(0x30, 0x11223344);
  for (uint8_t p = 0; p < 4; ++p) {
    a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x04 | (p << 8)));
    EXPECT_EQ(a.WindowRead(0x30), static_cast<uint8_t>(0x11223344u >> (8 * p)));
    EXPECT_EQ(a.Latches(), 0x11223344u);
  }
  // Read mode 1: pixels equal to colour 5 (planes 0 and 2).
  a.SetCell(0x31, 0x00F000F0);  // left nibble colour 5
  a.Out16(Port::kGcIndex, 0x0805);
  a.Out16(Port::kGcIndex, 0x0502);
  a.Out16(Port::kGcIndex, 0x0F07);
  EXPECT_EQ(a.WindowRead(0x31), 0xF0);
}

TEST(AdapterBanks, LockedUntilPR5HoldsTheCode) {
  Adapter a;
  a.Out16(Port::kGcIndex, 0x0309);  // PR0A = 3, ignored while locked
  EXPECT_EQ(a.GcRegister(0x09), 0);
  a.Out8(Port::kGcIndex, 0x09);
  EXPECT_EQ(a.In8(Port::kGcData), 0xFF);
  a.Out16(Port::kGcIndex, 0x050F);
  a.Out16(Port::kGcIndex, 0x0309);
  EXPECT_EQ(a.GcRegister(0x09), 3);
  a.Out8(Port::kGcIndex, 0x09);
  EXPECT_EQ(a.In8(Port::kGcData), 3);
  a.Out16(Port::kGcIndex, 0x000F);  // lock again: PR0A keeps its value, writes are ignored
  a.Out16(Port::kGcIndex, 0x0709);
  EXPECT_EQ(a.GcRegister(0x09), 3);
}

TEST(AdapterBanks, SingleAndDualBankMapping) {
  Adapter a;
  a.Out16(Port::kGcIndex, 0x050F);
  a.Out16(Port::kGcIndex, 0x0209);  // PR0A = 2
  a.Out16(Port::kGcIndex, 0x100A);  // PR0B = 10h, not yet in use
  EXPECT_EQ(a.WindowToDisplay(0x0000), 0x2000u);
  EXPECT_EQ(a.WindowToDisplay(0x8000), 0xA000u);
  a.Out16(Port::kGcIndex, 0x080B);  // PR1 bit 3: PR0B below 8000h, PR0A above
  EXPECT_EQ(a.WindowToDisplay(0x0000), 0x10000u);
  EXPECT_EQ(a.WindowToDisplay(0x7FFF), 0x17FFFu);
  EXPECT_EQ(a.WindowToDisplay(0x8000), 0xA000u);
  a.WindowWrite(0x0005, 0xAA);  // write mode 0, function 0, all planes: the byte itself
  EXPECT_EQ(a.PlaneByte(0, 0x10005), 0xAA);
  EXPECT_EQ(a.PlaneByte(3, 0x10005), 0xAA);
}

TEST(AdapterBanks, PastTheEndOfMemoryWritesNothingAndReadsFF) {
  Adapter a(96 * 1024);
  a.Out16(Port::kGcIndex, 0x050F);
  a.Out16(Port::kGcIndex, 0x080B);
  a.Out16(Port::kGcIndex, 0x180A);  // PR0B granule 18h = 96 KB: just past the end
  a.WindowWrite(0x0000, 0x12);
  EXPECT_EQ(a.WindowRead(0x0000), 0xFF);
  EXPECT_EQ(a.Latches(), 0xFFFFFFFFu);
  for (uint32_t addr = 0; addr < a.PlaneBytes(); ++addr) ASSERT_EQ(a.Cell(addr), 0u);
}

TEST(AdapterPorts, SixteenBitWriteIsIndexThenDataAndIsTraced) {
  Adapter a;
  a.EnableTrace(true);
  a.Out16(Port::kSeqIndex, 0x0A02);
  a.Out8(Port::kGcIndex, 0x03);
  a.Out8(Port::kGcData, 0x18);
  EXPECT_EQ(a.SeqRegister(0x02), 0x0A);
  EXPECT_EQ(a.GcRegister(0x03), 0x18);
  EXPECT_EQ(a.GcIndex(), 0x03);
  ASSERT_EQ(a.Trace().size(), 3u);
  EXPECT_EQ(a.Trace()[0], (PortWrite{Port::kSeqIndex, 16, 0x0A02}));
  EXPECT_EQ(a.Trace()[2], (PortWrite{Port::kGcData, 8, 0x18}));
  EXPECT_EQ(a.Counters().portWrites, 3u);
}

// The decoded state of an adapter whose registers were all written afresh, in an order that
// decodes each register: PR5 unlocked first, the extended registers, then PR5 as it stands.
Adapter Rebuilt(const Adapter& a) {
  Adapter b(a.PlaneBytes());
  b.Out16(Port::kGcIndex, 0x050F);
  for (uint8_t i = 0; i < 16; ++i)
    if (i != 0x0F) b.Out16(Port::kGcIndex, static_cast<uint16_t>(i | a.GcRegister(i) << 8));
  b.Out16(Port::kGcIndex, static_cast<uint16_t>(0x0F | a.GcRegister(0x0F) << 8));
  for (uint8_t i = 0; i < 8; ++i)
    b.Out16(Port::kSeqIndex, static_cast<uint16_t>(i | a.SeqRegister(i) << 8));
  b.Out8(Port::kGcIndex, a.GcIndex());
  b.Out8(Port::kSeqIndex, a.SeqIndex());
  return b;
}

// Window accesses that depend on every decoded field: banks, read mode and map, write path.
void ExpectSameWindowBehaviour(Adapter& a, Adapter& b, std::mt19937& rng) {
  for (int k = 0; k < 6; ++k) {
    const uint16_t from = static_cast<uint16_t>(rng()), to = static_cast<uint16_t>(rng());
    const uint8_t value = static_cast<uint8_t>(rng());
    for (Adapter* x : {&a, &b}) x->FillMemory(0x5AC3963Cu ^ (k * 0x01010101u));
    ASSERT_EQ(a.WindowRead(from), b.WindowRead(from));
    a.WindowWrite(to, value);
    b.WindowWrite(to, value);
    ASSERT_EQ(a.Latches(), b.Latches());
    ASSERT_TRUE(a.Memory() == b.Memory());
  }
}

// Index writes and writes of the value a register holds take a short path that decodes nothing.
// Random port traffic with many repeats, untraced (the short path) and traced (every write
// decoded): registers, counters and window behaviour as if every register had been written
// afresh.
TEST(AdapterPorts, WritesThatChangeNothingLeaveTheDecodedStateAsItWas) {
  std::mt19937 rng(99);
  Adapter fast(0x20000), traced(0x20000);
  traced.EnableTrace(true);
  static constexpr uint16_t kPorts[] = {Port::kSeqIndex, Port::kSeqData, Port::kGcIndex,
                                        Port::kGcData};
  for (int step = 0; step < 3000; ++step) {
    const uint16_t port = kPorts[rng() % 4];
    const bool index = port == Port::kSeqIndex || port == Port::kGcIndex;
    // Few values, so that most data writes repeat what the register holds; PR5 now and then.
    uint8_t value = static_cast<uint8_t>(index ? rng() % 18 : (rng() % 4) * 0x05);
    if (port == Port::kGcData && rng() % 8 == 0) value = 0x10;  // an upper-half bank
    if (rng() % 16 == 0) {
      const uint16_t word = static_cast<uint16_t>((rng() % 16) | (value << 8));
      fast.Out16(port & ~1u, word);
      traced.Out16(port & ~1u, word);
    } else {
      fast.Out8(port, value);
      traced.Out8(port, value);
    }
    SCOPED_TRACE(::testing::Message() << "step " << step);
    for (uint8_t i = 0; i < 16; ++i) ASSERT_EQ(fast.GcRegister(i), traced.GcRegister(i));
    for (uint8_t i = 0; i < 8; ++i) ASSERT_EQ(fast.SeqRegister(i), traced.SeqRegister(i));
    ASSERT_EQ(fast.GcIndex(), traced.GcIndex());
    ASSERT_EQ(fast.SeqIndex(), traced.SeqIndex());
    ASSERT_EQ(fast.Counters().portWrites, traced.Trace().size());
    if (step % 10 == 0) {
      Adapter fresh = Rebuilt(fast);
      ExpectSameWindowBehaviour(fast, fresh, rng);
      Adapter freshTraced = Rebuilt(traced);
      ExpectSameWindowBehaviour(traced, freshTraced, rng);
    }
  }
}

// The raster operation's byte writes, untraced, choose their write path without the full
// decode: every function and rotation, between writes of the write mode, bit mask and set/reset
// enable that decide whether the function alone chooses it, as an adapter given all its
// registers afresh.
TEST(AdapterPorts, DataRotateByteWritesDecodeAsAFreshAdapter) {
  std::mt19937 rng(31);
  Adapter a(0x10000);
  for (int step = 0; step < 1500; ++step) {
    const uint32_t pick = rng() % 8;
    uint8_t index = Gc::kDataRotate;
    uint8_t value = static_cast<uint8_t>(rng() % 4 * 8 + (rng() % 4 == 0 ? rng() % 8 : 0));
    if (pick == 0) {
      index = Gc::kGraphicsMode;
      value = static_cast<uint8_t>(rng() % 2 ? 0 : rng() % 4);
    } else if (pick == 1) {
      index = Gc::kBitMask;
      value = static_cast<uint8_t>(rng() % 2 ? 0xFF : rng());
    } else if (pick == 2) {
      index = Gc::kEnableSetReset;
      value = static_cast<uint8_t>(rng() % 2 ? 0 : rng() % 16);
    }
    a.Out8(Port::kGcIndex, index);
    a.Out8(Port::kGcData, value);
    SCOPED_TRACE(::testing::Message() << "step " << step);
    ASSERT_EQ(a.GcRegister(index), value);
    Adapter fresh = Rebuilt(a);
    ExpectSameWindowBehaviour(a, fresh, rng);
  }
}

TEST(AdapterPixels, PixelViewCombinesPlaneBits) {
  Adapter a;
  a.SetPlaneByte(3, 128 * 767 + 127, 0x01);
  a.SetPlaneByte(0, 128 * 767 + 127, 0x01);
  EXPECT_EQ(a.Pixel(1023, 767), 9);
  a.SetPixel(8, 1, 6);
  EXPECT_EQ(a.PlaneByte(1, 128 + 1), 0x80);
  EXPECT_EQ(a.PlaneByte(2, 128 + 1), 0x80);
  EXPECT_EQ(a.Pixel(8, 1), 6);
}

// The two boards' WD90C00 registers: what a read returns after each step, locked and unlocked.
TEST(AdapterBanks, RegistersOfBothBoards) {
  struct Step {
    uint16_t out16;  // 0 for none
    uint8_t index;   // then the register read back
    uint8_t dual, single;
  };
  static constexpr Step kSteps[] = {
      {0x0000, 0x09, 0xFF, 0x00},  // locked after the mode set: PR0A to PR4 read FFh, or 0
      {0x0000, 0x0B, 0xFF, 0x00},  //
      {0x0000, 0x0E, 0xFF, 0x00},  //
      {0x0000, 0x0F, 0x00, 0x00},  // PR5 itself reads
      {0x0309, 0x09, 0xFF, 0x00},  // a locked write is dropped
      {0x050F, 0x09, 0x00, 0x00},  // unlocked
      {0x0000, 0x0B, 0x00, 0x80},  // PR1: the memory-size bits on the single-bank board
      {0xFF0B, 0x0B, 0xFF, 0x88},  // only bit 3 is writable there
      {0x000B, 0x0B, 0x00, 0x80},  //
      {0x1509, 0x09, 0x15, 0x15},  // PR0A and PR0B store every bit
      {0xF30A, 0x0A, 0xF3, 0xF3},  //
      {0x040F, 0x09, 0xFF, 0x00},  // PR5 04h locks
      {0x0D0F, 0x09, 0x15, 0x15},  // 0Dh unlocks: the low three bits are what count
      {0x000F, 0x0A, 0xFF, 0x00},  // locked again: PR0B keeps its value, reads FFh or 0
  };
  for (const auto banks : {Adapter::Banks::kDualBank, Adapter::Banks::kSingleBank}) {
    Adapter a(Adapter::kDefaultPlaneBytes, banks);
    int n = 0;
    for (const Step& s : kSteps) {
      if (s.out16 != 0) a.Out16(Port::kGcIndex, s.out16);
      a.Out8(Port::kGcIndex, s.index);
      SCOPED_TRACE(::testing::Message()
                   << "step " << n++ << " single " << (a.BankModel() != Adapter::Banks::kDualBank));
      EXPECT_EQ(a.In8(Port::kGcData), banks == Adapter::Banks::kDualBank ? s.dual : s.single);
    }
    // A mode set zeroes PR0A and PR0B, clears PR1 bit 3 and locks.
    a.Out16(Port::kGcIndex, 0x050F);
    a.Out16(Port::kGcIndex, 0x080B);
    a.ResetRegisters();
    EXPECT_FALSE(a.Unlocked());
    a.Out16(Port::kGcIndex, 0x050F);
    for (const uint8_t index : {0x09, 0x0A, 0x0B}) {
      a.Out8(Port::kGcIndex, index);
      EXPECT_EQ(a.In8(Port::kGcData),
                index == 0x0B && banks == Adapter::Banks::kSingleBank ? 0x80 : 0x00);
    }
  }
}

// The window on the single-bank board: the display bytes that window offsets 0000h, 7FFFh,
// 8000h and FFFFh reach after each step.
TEST(AdapterBanks, SingleBankWindow) {
  struct Step {
    uint16_t out16;
    uint32_t at0000, at7FFF, at8000, atFFFF;
  };
  static constexpr Step kSteps[] = {
      {0x050F, 0x00000, 0x07FFF, 0x08000, 0x0FFFF},  // unlocked, PR0A 0
      {0x0809, 0x08000, 0x0FFFF, 0x10000, 0x17FFF},  // PR0A 08h: the whole window moves
      {0x1009, 0x10000, 0x17FFF, 0x18000, 0x1FFFF},  // 10h
      {0x1809, 0x18000, 0x1FFFF, 0x00000, 0x07FFF},  // 18h: wraps at 128 KB
      {0x1C09, 0x1C000, 0x03FFF, 0x04000, 0x0BFFF},  // 1Ch: wraps inside the lower half
      {0x2009, 0x00000, 0x07FFF, 0x08000, 0x0FFFF},  // 20h is 128 KB on: 0 again
      {0x8809, 0x08000, 0x0FFFF, 0x10000, 0x17FFF},  // all 8 bits count: 88h is 08h
      {0x100A, 0x08000, 0x0FFFF, 0x10000, 0x17FFF},  // PR0B maps nothing with bit 3 clear
      {0x080B, 0x08000, 0x0FFFF, 0x10000, 0x17FFF},  // bit 3 set: held at 88h
      {0x0009, 0x08000, 0x0FFFF, 0x10000, 0x17FFF},  // PR0A stored, the window stays
      {0x1009, 0x08000, 0x0FFFF, 0x10000, 0x17FFF},  //
      {0x000B, 0x10000, 0x17FFF, 0x18000, 0x1FFFF},  // bit 3 clear: PR0A again (10h)
      {0x0009, 0x00000, 0x07FFF, 0x08000, 0x0FFFF},  // 0
      {0x080B, 0x00000, 0x07FFF, 0x08000, 0x0FFFF},  // held at 0: the driver's probe sees
      {0x0809, 0x00000, 0x07FFF, 0x08000, 0x0FFFF},  // offsets 0000h and 8000h apart
      {0x000F, 0x00000, 0x07FFF, 0x08000, 0x0FFFF},  // locked
      {0x000B, 0x00000, 0x07FFF, 0x08000, 0x0FFFF},  // so PR1 keeps bit 3
  };
  Adapter a(Adapter::kDefaultPlaneBytes, Adapter::Banks::kSingleBank);
  int n = 0;
  for (const Step& s : kSteps) {
    a.Out16(Port::kGcIndex, s.out16);
    SCOPED_TRACE(::testing::Message() << "step " << n++);
    EXPECT_EQ(a.WindowToDisplay(0x0000), s.at0000);
    EXPECT_EQ(a.WindowToDisplay(0x7FFF), s.at7FFF);
    EXPECT_EQ(a.WindowToDisplay(0x8000), s.at8000);
    EXPECT_EQ(a.WindowToDisplay(0xFFFF), s.atFFFF);
  }
  // Accesses reach those bytes: through PR0A 1Ch, offset 4000h is display byte 0 (wrapped).
  a.Out16(Port::kGcIndex, 0x050F);
  a.Out16(Port::kGcIndex, 0x000B);
  a.Out16(Port::kGcIndex, 0x1C09);
  a.WindowWrite(0x4000, 0x5A);  // write mode 0, replace, all planes: the byte itself
  EXPECT_EQ(a.PlaneByte(0, 0x00000), 0x5A);
  EXPECT_EQ(a.PlaneByte(3, 0x00000), 0x5A);
  a.Out16(Port::kGcIndex, 0x0009);
  EXPECT_EQ(a.WindowRead(0x0000), 0x5A);
}

// A board of less than 128 KB a plane still wraps at 128 KB; the bytes between are past the end.
TEST(AdapterBanks, SingleBankPastTheEndOfMemory) {
  Adapter a(96 * 1024, Adapter::Banks::kSingleBank);
  a.Out16(Port::kGcIndex, 0x050F);
  a.Out16(Port::kGcIndex, 0x1409);  // PR0A 14h: 80 KB to 144 KB, wrapping to 0 at 128 KB
  a.WindowWrite(0x4000, 0x12);      // 96 KB: past the end
  EXPECT_EQ(a.WindowRead(0x4000), 0xFF);
  a.WindowWrite(0xC000, 0x34);  // 128 KB: display byte 0
  EXPECT_EQ(a.PlaneByte(1, 0), 0x34);
  for (uint32_t addr = 1; addr < a.PlaneBytes(); ++addr) ASSERT_EQ(a.Cell(addr), 0u);
}

}  // namespace
}  // namespace wd::machine
