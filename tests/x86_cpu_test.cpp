// The x86 processor wired to the stand-in PC, driven by the small routines of
// tests/x86/cpu_programs.asm: ports, window accesses of every width against the byte loop they
// stand for, the stand-in DOS and BIOS, the far-call convention, the 1 MB wrap, the budget and
// every way a run can go wrong.
#include "machine/x86_cpu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "machine/pc.h"

namespace wd::machine {
namespace {

namespace Port = machine::Port;

enum Routine {
  kPorts,
  kRead8,
  kRead16,
  kRead32,
  kWrite8,
  kWrite16,
  kWrite32,
  kXor16,
  kFarRead16,
  kFarRead32,
  kFarWrite16,
  kRepStosb,
  kRepStosw,
  kRepMovsb,
  kRepMovsw,
  kDosCalls,
  kBiosMode,
  kArgsRetf6,
  kArgsRetf2,
  kLeaveRegisters,
  kWrap,
  kRunaway,
  kStraight,
  kRepRam,
  kBadUd2,
  kBadOpcode,
  kBadInt3,
  kBadInt13,
  kBadHlt,
  kBadProtected,
  kBadDivide,
  kBadFetchWindow,
  kBadFarRead,
  kBadOut32,
  kExitProgram,
  kRoutineCount
};

std::vector<uint8_t> LoadPrograms() {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(WD_X86_PROGRAMS, "rb");
  if (!f) return bytes;
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return bytes;
}

// Every test runs on a processor that marks the pages its stores write and on one that does not
// (which takes the emulator's fast path for loads and stores): both must behave alike.
class X86CpuTest : public ::testing::TestWithParam<bool> {
 protected:
  static constexpr uint16_t kCodeSeg = 0x3000;
  static constexpr uint16_t kStackSeg = 0x4000;
  static constexpr uint16_t kDataSeg = 0x5000;
  static constexpr uint16_t kStackTop = 0xFFF0;
  static constexpr uint16_t kRetSeg = 0xF000;
  static constexpr uint16_t kRetOff = 0x1234;

  void SetUp() override {
    const std::vector<uint8_t> programs = LoadPrograms();
    ASSERT_GE(programs.size(), 2u) << "no " << WD_X86_PROGRAMS;
    ASSERT_EQ(programs[0] | (programs[1] << 8), kRoutineCount) << "table and enum disagree";
    std::copy(programs.begin(), programs.end(), pc.memory.Ram() + Linear(kCodeSeg, 0));
    ResetStack();
  }

  void ResetStack() {
    pc.cpu.ss = kStackSeg;
    pc.cpu.sp = kStackTop;
    pc.cpu.ds = kDataSeg;
    pc.cpu.es = kDataSeg;
  }

  uint16_t Offset(Routine r) {
    return pc.memory.Read16(kCodeSeg, static_cast<uint16_t>(2 + 2 * r));
  }

  // Pushes the words in declaration order and the return address, then calls the routine.
  // Returns the bytes of arguments the callee removed.
  int Call(Routine r, std::initializer_list<uint16_t> words = {}) {
    for (const uint16_t w : words) Push(w);
    Push(kRetSeg);
    Push(kRetOff);
    const uint16_t spCall = pc.cpu.sp;
    EXPECT_FALSE(cpu.FarCall(kCodeSeg, Offset(r), kRetSeg, kRetOff));
    return pc.cpu.sp - spCall - 4;
  }
  void Push(uint16_t w) {
    pc.cpu.sp = static_cast<uint16_t>(pc.cpu.sp - 2);
    pc.memory.Write16(pc.cpu.ss, pc.cpu.sp, w);
  }
  uint16_t Data16(uint16_t off) { return pc.memory.Read16(kDataSeg, off); }
  uint32_t Data32(uint16_t off) { return Data16(off) | (uint32_t{Data16(off + 2)} << 16); }

  Pc pc;
  X86Cpu cpu{pc, /*trackWrites=*/GetParam()};
};

INSTANTIATE_TEST_SUITE_P(WriteTracking, X86CpuTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? "Tracked" : "Untracked";
                         });

TEST_P(X86CpuTest, PortsReachTheAdapterWithTheNativeTrace) {
  pc.adapter.EnableTrace(true);
  Call(kPorts);
  const std::vector<PortWrite> expected = {
      {Port::kGcIndex, 8, 0x05},    {Port::kGcData, 8, 0x02},  {Port::kGcIndex, 16, 0xF008},
      {Port::kGcIndex, 16, 0x0105}, {Port::kGcIndex, 8, 0x08}, {Port::kSeqIndex, 16, 0x0302}};
  EXPECT_EQ(pc.adapter.Trace(), expected);
  EXPECT_EQ(pc.adapter.GcRegister(Gc::kGraphicsMode), 0x01);
  EXPECT_EQ(pc.adapter.GcRegister(Gc::kBitMask), 0xF0);
  EXPECT_EQ(pc.adapter.SeqRegister(Seq::kMapMask), 0x03);
  EXPECT_EQ(Data16(0) & 0xFF, 0xF0);  // IN AL from 3CFh: the indexed register
  EXPECT_EQ(Data16(2), 0xF008);       // IN AX from 3CEh: the index, then 3CFh
  EXPECT_EQ(pc.adapter.Counters().portWrites, 6u);
  EXPECT_EQ(pc.adapter.Counters().portReads, 3u);
}

// Registers under which every window access shows: read map 2, the XOR function (a write
// depends on the latches, so on which byte was read last), dual banks with PR0B = 1 and
// PR0A = 3, so that offsets 7FFFh and 8000h lie in different places of display memory.
void SetUpAdapter(Adapter& a) {
  for (uint32_t addr = 0; addr < a.PlaneBytes(); ++addr)
    a.SetCell(addr, addr * 0x9E3779B1u ^ (addr >> 7));
  a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x05 << 8 | Gc::kPR5));  // unlock
  a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x08 << 8 | Gc::kPR1));
  a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x01 << 8 | Gc::kPR0B));
  a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x03 << 8 | Gc::kPR0A));
  a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x02 << 8 | Gc::kReadMapSelect));
  a.Out16(Port::kGcIndex, static_cast<uint16_t>(0x18 << 8 | Gc::kDataRotate));  // XOR
  a.WindowRead(0x4321);                                                         // latches not zero
  a.ResetCounters();
}

void ExpectSameAdapter(const Adapter& got, const Adapter& want) {
  EXPECT_EQ(got.Latches(), want.Latches());
  EXPECT_EQ(got.Counters().windowReads, want.Counters().windowReads);
  EXPECT_EQ(got.Counters().windowWrites, want.Counters().windowWrites);
  uint32_t differ = 0, first = 0;
  for (uint32_t addr = 0; addr < want.PlaneBytes(); ++addr)
    if (got.Cell(addr) != want.Cell(addr) && differ++ == 0) first = addr;
  EXPECT_EQ(differ, 0u) << "first at display byte " << first;
}

struct WindowCase {
  Routine routine;
  int bytes;    // width of the access
  bool reads;   // the guest's bytes are read first
  bool writes;  // then written, ascending
  uint16_t offset;
  uint32_t value;
};

TEST_P(X86CpuTest, WindowAccessesAreTheByteLoopInAscendingOrder) {
  const WindowCase cases[] = {
      {kRead8, 1, true, false, 0x0010, 0},
      {kRead16, 2, true, false, 0x0010, 0},
      {kRead16, 2, true, false, 0x0011, 0},
      {kRead16, 2, true, false, 0x0FFF, 0},  // across a 4 KB page
      {kRead16, 2, true, false, 0x7FFF, 0},  // across the bank seam
      {kRead32, 4, true, false, 0x0020, 0},
      {kRead32, 4, true, false, 0x0021, 0},
      {kRead32, 4, true, false, 0x0022, 0},
      {kRead32, 4, true, false, 0x0023, 0},
      {kRead32, 4, true, false, 0x1FFE, 0},
      {kRead32, 4, true, false, 0x7FFD, 0},
      {kRead32, 4, true, false, 0xFFFC, 0},
      {kWrite8, 1, false, true, 0x0030, 0x5A},
      {kWrite16, 2, false, true, 0x0030, 0x1234},
      {kWrite16, 2, false, true, 0x0031, 0x1234},
      {kWrite16, 2, false, true, 0x2FFF, 0xBEEF},
      {kWrite16, 2, false, true, 0x7FFF, 0xBEEF},
      {kWrite32, 4, false, true, 0x0040, 0x89ABCDEF},
      {kWrite32, 4, false, true, 0x0043, 0x89ABCDEF},
      {kWrite32, 4, false, true, 0x3FFE, 0x01020304},
      {kWrite32, 4, false, true, 0x7FFE, 0x01020304},
      {kXor16, 2, true, true, 0x0050, 0xF00F},
      {kXor16, 2, true, true, 0x0051, 0xF00F},
      {kXor16, 2, true, true, 0x7FFF, 0xF00F},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE("routine " + std::to_string(c.routine) + " offset " + std::to_string(c.offset));
    Adapter want;
    SetUpAdapter(pc.adapter);
    SetUpAdapter(want);
    uint32_t read = 0;
    for (int i = 0; c.reads && i < c.bytes; ++i)
      read |= uint32_t{want.WindowRead(static_cast<uint16_t>(c.offset + i))} << (8 * i);
    const uint32_t written = c.routine == kXor16 ? (read ^ c.value) : c.value;
    for (int i = 0; c.writes && i < c.bytes; ++i)
      want.WindowWrite(static_cast<uint16_t>(c.offset + i),
                       static_cast<uint8_t>(written >> (8 * i)));
    pc.memory.Write16(kDataSeg, 0, 0);
    pc.memory.Write16(kDataSeg, 2, 0);
    EXPECT_EQ(Call(c.routine, {c.offset, static_cast<uint16_t>(c.value >> 16),
                               static_cast<uint16_t>(c.value)}),
              6);
    ExpectSameAdapter(pc.adapter, want);
    if (c.reads && !c.writes) {
      const uint32_t mask = c.bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * c.bytes)) - 1;
      EXPECT_EQ(Data32(0) & mask, read);
    }
  }
}

// Accesses that straddle plain RAM and the window: the RAM bytes from RAM, the window's bytes
// from the adapter, each once, in ascending order.
TEST_P(X86CpuTest, AccessesFromRamIntoTheWindow) {
  const struct {
    Routine routine;
    uint16_t seg, off;
    int ramBytes, windowBytes;
  } cases[] = {
      {kFarRead16, 0x9FFF, 0x000F, 1, 1},  // 9FFFFh, A0000h
      {kFarRead32, 0x9FFF, 0x000D, 3, 1},  // 9FFFDh .. A0000h
      {kFarRead32, 0x9FFF, 0x000F, 1, 3},
      {kFarRead16, 0x9F00, 0x0010, 2, 0},  // the page below the window is plain RAM
      {kFarRead32, 0xAFFF, 0x000E, 2, 2},  // AFFFEh .. B0001h
      {kFarWrite16, 0x9FFF, 0x000F, 1, 1},
      {kFarWrite16, 0xAFFF, 0x000F, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.seg) + ":" + std::to_string(c.off));
    Adapter want;
    SetUpAdapter(pc.adapter);
    SetUpAdapter(want);
    uint8_t* ram = pc.memory.Ram();
    const uint32_t linear = (uint32_t{c.seg} << 4) + c.off;
    const int bytes = c.ramBytes + c.windowBytes;
    for (int i = 0; i < bytes; ++i)
      if (linear + i < kWindowLinear || linear + i >= kWindowLinear + 0x10000)
        ram[linear + i] = static_cast<uint8_t>(0xC0 + i);
    const bool writes = c.routine == kFarWrite16;
    uint32_t expected = 0;
    for (int i = 0; i < bytes; ++i) {
      const uint32_t a = linear + i;
      const bool inWindow = a >= kWindowLinear && a < kWindowLinear + 0x10000;
      if (writes && inWindow)
        want.WindowWrite(static_cast<uint16_t>(a), static_cast<uint8_t>(0xBEEF >> (8 * i)));
      const uint8_t b = writes ? 0 : inWindow ? want.WindowRead(static_cast<uint16_t>(a)) : ram[a];
      expected |= uint32_t{b} << (8 * i);
    }
    Call(c.routine, {c.seg, c.off, 0xBEEF});
    ExpectSameAdapter(pc.adapter, want);
    EXPECT_EQ(want.Counters().windowReads + want.Counters().windowWrites,
              static_cast<uint64_t>(c.windowBytes));
    if (writes) {
      const uint32_t ramByte = linear < kWindowLinear ? linear : linear + 1;
      EXPECT_EQ(ram[ramByte], linear < kWindowLinear ? 0xEF : 0xBE);
    } else {
      const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : 0xFFFFu;
      EXPECT_EQ(Data32(0) & mask, expected);
    }
  }
}

struct StringCase {
  Routine routine;
  uint16_t a, b, count;  // stos: offset, count, value; movs: from, to, count
};

TEST_P(X86CpuTest, RepeatedStringInstructionsOverTheWindow) {
  const StringCase cases[] = {
      {kRepStosb, 0x0100, 37, 0xA5},   {kRepStosb, 0x7FF0, 0x20, 0x3C},  // across the bank seam
      {kRepStosw, 0x0FF1, 9, 0x1234},   // unaligned words across a page
      {kRepMovsb, 0x0200, 0x0203, 40},  // overlapping: each byte copied is one just written
      {kRepMovsb, 0x7FF8, 0x9000, 16}, {kRepMovsw, 0x0301, 0x0402, 11},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE("routine " + std::to_string(c.routine) + " " + std::to_string(c.a));
    Adapter want;
    SetUpAdapter(pc.adapter);
    SetUpAdapter(want);
    switch (c.routine) {
      case kRepStosb:
        for (uint16_t i = 0; i < c.b; ++i) want.WindowWrite(c.a + i, static_cast<uint8_t>(c.count));
        break;
      case kRepStosw:
        for (uint16_t i = 0; i < 2 * c.b; ++i)
          want.WindowWrite(c.a + i, static_cast<uint8_t>(c.count >> (8 * (i & 1))));
        break;
      case kRepMovsb:
        for (uint16_t i = 0; i < c.count; ++i) want.WindowWrite(c.b + i, want.WindowRead(c.a + i));
        break;
      default:  // movsw: each word read whole, then written
        for (uint16_t i = 0; i < 2 * c.count; i += 2) {
          const uint8_t lo = want.WindowRead(c.a + i), hi = want.WindowRead(c.a + i + 1);
          want.WindowWrite(c.b + i, lo);
          want.WindowWrite(c.b + i + 1, hi);
        }
        break;
    }
    EXPECT_EQ(Call(c.routine, {c.a, c.b, c.count}), 6);
    ExpectSameAdapter(pc.adapter, want);
  }
}

TEST_P(X86CpuTest, DosServicesWithResultsAndCarry) {
  const std::vector<McbInfo> chainBefore = pc.dos.Chain();
  Call(kDosCalls);
  const std::vector<DosCall>& calls = pc.dos.Calls();
  ASSERT_EQ(calls.size(), 5u);
  // Allocate: the segment in AX, carry clear.
  EXPECT_EQ(calls[0].function, 0x48);
  EXPECT_FALSE(calls[0].failed);
  EXPECT_EQ(Data16(0), chainBefore[0].mcb + 1);
  EXPECT_EQ(Data16(2) & 1, 0);
  // Too much: error 8 in AX, the largest free block in BX, carry set.
  EXPECT_TRUE(calls[1].failed);
  EXPECT_EQ(Data16(4), DosError::kInsufficientMemory);
  EXPECT_EQ(Data16(6) & 1, 1);
  EXPECT_EQ(Data16(8), calls[1].bxOut);
  EXPECT_EQ(calls[1].bxOut, chainBefore[0].size - 0x11);
  // Free: carry clear; freeing what is no block: error 9 and carry.
  EXPECT_EQ(calls[2].function, 0x49);
  EXPECT_EQ(calls[2].es, Data16(0));
  EXPECT_EQ(Data16(10) & 1, 0);
  EXPECT_EQ(Data16(12), DosError::kInvalidBlock);
  EXPECT_EQ(Data16(14) & 1, 1);
  EXPECT_EQ(pc.dos.Chain(), chainBefore);
  EXPECT_EQ(pc.dos.Console(), "hello from the guest\r\n");
}

TEST_P(X86CpuTest, BiosModeSetAndQuery) {
  pc.adapter.Out16(Port::kGcIndex, 0x0305);  // write mode 3, which the mode set undoes
  Call(kBiosMode);
  EXPECT_EQ(pc.bios.Mode(), kMode1024x768x16);
  EXPECT_EQ(pc.adapter.GcRegister(Gc::kGraphicsMode), 0);
  EXPECT_EQ(Data16(0), 0x805D);  // 128 columns, mode 5Dh
  EXPECT_EQ(Data16(2), 0x0034);  // page 0 in BH, BL kept
  ASSERT_EQ(pc.bios.Calls().size(), 2u);
  EXPECT_EQ(pc.bios.Calls()[0].ax, 0x005D);
}

TEST_P(X86CpuTest, FarCallReturnsWithItsArgumentsRemoved) {
  EXPECT_EQ(Call(kArgsRetf6, {0x1111, 0x2222, 0x3333}), 6);
  EXPECT_EQ(pc.cpu.sp, kStackTop);
  EXPECT_EQ(pc.cpu.cs, kRetSeg);
  EXPECT_EQ(pc.cpu.ax, 0x1111);  // the first declared argument lies farthest up
  EXPECT_EQ(pc.cpu.dx, 0x3333);
  // A callee that removes too little leaves the stack for the caller to see.
  ResetStack();
  EXPECT_EQ(Call(kArgsRetf2, {0x1111, 0x2222, 0x3333}), 2);
  EXPECT_EQ(pc.cpu.sp, kStackTop - 4);
}

TEST_P(X86CpuTest, FarCallWritesTheRegistersBack) {
  Call(kLeaveRegisters);
  EXPECT_EQ(pc.cpu.ds, 0x1111);
  EXPECT_EQ(pc.cpu.es, 0x2222);
  EXPECT_EQ(pc.cpu.ss, kStackSeg);
  EXPECT_EQ(pc.cpu.ax, 0xABCD);
  EXPECT_EQ(pc.cpu.dx, 0x4321);
  EXPECT_EQ(pc.cpu.flags & 0x0001, 0x0001);  // carry
  EXPECT_EQ(pc.cpu.flags & 0x0400, 0x0400);  // direction
}

TEST_P(X86CpuTest, AddressesWrapAtOneMegabyte) {
  uint8_t* ram = pc.memory.Ram();
  ram[0x10] = 0x77;
  Call(kWrap);
  EXPECT_EQ(Data16(0) & 0xFF, 0x77);  // FFFF:0020 read linear 10h
  EXPECT_EQ(ram[0xFFFFF], 0xAA);      // the word at FFFF:000F: low byte at the top of RAM,
  EXPECT_EQ(ram[0x00000], 0xBB);      // high byte at linear 0 (over the 5Ah stored there)
  EXPECT_EQ(Data16(2), 0xBBAA);
}

TEST_P(X86CpuTest, AProgramRunsToItsExit) {
  cpu.RunProgram(kCodeSeg, Offset(kExitProgram));
  EXPECT_TRUE(pc.dos.Terminated());
  EXPECT_EQ(pc.dos.ExitCode(), 3);
  EXPECT_EQ(pc.dos.Console(), "hello from the guest\r\n");
}

TEST_P(X86CpuTest, AFarCallMayEndInTheProgramsExit) {
  Push(kRetSeg);
  Push(kRetOff);
  EXPECT_TRUE(cpu.FarCall(kCodeSeg, Offset(kExitProgram), kRetSeg, kRetOff, true));
  EXPECT_EQ(pc.dos.ExitCode(), 3);
  ResetStack();
  EXPECT_EQ(Call(kArgsRetf6, {1, 2, 3}), 6);  // and a call that returns says so
}

TEST_P(X86CpuTest, CodeTheHostRewritesRunsAfterCodeChanged) {
  Call(kStraight);
  EXPECT_EQ(pc.cpu.ax, 2);
  // mov ax, 1234h; retf: over the routine the processor has translated.
  const uint8_t code[] = {0xB8, 0x34, 0x12, 0xCB};
  std::copy(std::begin(code), std::end(code),
            pc.memory.Ram() + Linear(kCodeSeg, Offset(kStraight)));
  cpu.CodeChanged();
  ResetStack();
  Call(kStraight);
  EXPECT_EQ(pc.cpu.ax, 0x1234);
  EXPECT_EQ(cpu.LastCallInstructions(), 2u);
}

TEST_P(X86CpuTest, StoresMarkTheirPagesWritten) {
  pc.memory.ClearWrittenPages();
  const bool tracked = GetParam();
  Call(kArgsRetf6, {1, 2, 3});  // the stack only (pushed by the test, then BP by the callee)
  Call(kWrap);                  // linear 0, FFFFFh and the data segment
  constexpr uint32_t kPage = AddressSpace::kPageBytes;
  const auto& written = pc.memory.WrittenPages();
  for (uint32_t p = 0; p < AddressSpace::kPages; ++p) {
    // Untracked, only the test's own pushes through the address space mark a page.
    const bool expected = p == Linear(kStackSeg, kStackTop - 1) / kPage ||
                          (tracked && (p == 0 || p == 0xFF || p == Linear(kDataSeg, 0) / kPage));
    EXPECT_EQ(written[p], expected) << "page " << p;
  }
}

TEST_P(X86CpuTest, CountsInstructions) {
  Call(kStraight);
  EXPECT_EQ(cpu.LastCallInstructions(), 7u);
  // Five repetitions of REP STOSB, and the check of CX = 0 that ends it.
  Call(kRepRam);
  EXPECT_EQ(cpu.LastCallInstructions(), 4u + 5u + 1u + 1u);
  EXPECT_EQ(cpu.Instructions(), 7u + 11u);
  EXPECT_EQ(pc.memory.Read16(kDataSeg, 0x104) & 0xFF, 0x77);
}

TEST_P(X86CpuTest, ARunawayEndsAtTheBudget) {
  cpu.SetBudget(10000);
  try {
    Call(kRunaway);
    FAIL() << "the loop ran to its end";
  } catch (const CpuFault& f) {
    EXPECT_EQ(f.stop(), CpuStop::kBudget) << f.what();
  }
  EXPECT_GE(cpu.LastCallInstructions(), 10000u);
  EXPECT_LE(cpu.LastCallInstructions(), 10001u);
  // The budget is per call: the next one runs.
  ResetStack();
  Call(kStraight);
  EXPECT_EQ(pc.cpu.cs, kRetSeg);
}

TEST_P(X86CpuTest, EveryOtherEndingIsAFault) {
  const struct {
    Routine routine;
    CpuStop stop;
    const char* words;  // in the message
  } cases[] = {
      {kBadUd2, CpuStop::kInvalidOpcode, "invalid opcode"},
      {kBadOpcode, CpuStop::kInvalidOpcode, "invalid opcode"},
      {kBadInt3, CpuStop::kInterrupt, "exception 3"},
      {kBadInt13, CpuStop::kInterrupt, "int 13h"},
      {kBadHlt, CpuStop::kHalt, "HLT"},
      {kBadProtected, CpuStop::kProtectedMode, "protected mode"},
      {kBadDivide, CpuStop::kInterrupt, "exception 0"},
      {kBadFetchWindow, CpuStop::kUnmapped, "display window"},
      {kBadFarRead, CpuStop::kUnmapped, "outside the address space"},
      {kBadOut32, CpuStop::kPortWidth, "32-bit OUT"},
      {kExitProgram, CpuStop::kExit, "4Ch"},  // in a far call
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    ResetStack();
    try {
      Call(c.routine);
      ADD_FAILURE() << "returned";
    } catch (const CpuFault& f) {
      EXPECT_EQ(f.stop(), c.stop) << f.what();
      EXPECT_NE(std::string(f.what()).find(c.words), std::string::npos) << f.what();
    }
    // The processor is usable again afterwards.
    ResetStack();
    Call(kStraight);
    EXPECT_EQ(pc.cpu.cs, kRetSeg);
  }
}

}  // namespace
}  // namespace wd::machine
