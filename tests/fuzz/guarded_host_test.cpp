// The fuzzers' machine: a start copied back from its snapshot leaves exactly what running it
// leaves, and a machine reset in place is a machine at power-on.
#include "tests/fuzz/guarded_host.h"

#include <gtest/gtest.h>

#include <vector>

#include "driver/entry_table.h"
#include "driver/interface_record.h"

namespace wd::fuzz {
namespace {

struct State {
  std::vector<uint8_t> ram;
  std::vector<uint32_t> display;
  std::vector<uint8_t> registers;
  uint16_t sp;
};

State Take(machine::Pc& pc) {
  State s;
  s.ram.assign(pc.memory.Ram(), pc.memory.Ram() + machine::kMemoryBytes);
  s.display = pc.adapter.Memory();
  for (uint8_t i = 0; i < 16; ++i) s.registers.push_back(pc.adapter.GcRegister(i));
  for (uint8_t i = 0; i < 8; ++i) s.registers.push_back(pc.adapter.SeqRegister(i));
  s.registers.push_back(pc.adapter.GcIndex());
  s.registers.push_back(pc.adapter.SeqIndex());
  for (int b = 0; b < 4; ++b)
    s.registers.push_back(static_cast<uint8_t>(pc.adapter.Latches() >> (8 * b)));
  s.sp = pc.cpu.sp;
  return s;
}

void ExpectSame(const State& a, const State& b) {
  EXPECT_TRUE(a.ram == b.ram);
  EXPECT_TRUE(a.display == b.display);
  EXPECT_EQ(a.registers, b.registers);
  EXPECT_EQ(a.sp, b.sp);
}

GuardedHost::Start MakeStart(uint16_t maxScale, uint16_t magic, uint16_t memoryTop = 0xA000) {
  GuardedHost::Start s;
  s.config.memoryTop = memoryTop;
  s.magic = magic;
  s.maxScale = maxScale;
  return s;
}

TEST(GuardedHostTest, SnapshotOfAStartEqualsRunningIt) {
  GuardedHost& g = GuardedHost::Instance();
  for (const GuardedHost::Start& start :
       {MakeStart(1, kHostMagicQuiet), MakeStart(4, kHostMagicAnnounced), MakeStart(0, 0),
        MakeStart(2, kHostMagicQuiet, host::Harness::kFirstFreeMcb + 1 + 0x41D)}) {
    // Run with its calls: a start not met before.
    const GuardedHost::Start fresh = start;
    g.Begin(fresh);
    const State ran = Take(g.pc());
    // Something else in between, drawing on the screen.
    g.Begin(MakeStart(8, kHostMagicQuiet));
    const uint16_t box[] = {0, 0, 500, 500};
    g.Call(Slot::FillBox, box);
    // The same start again comes from its snapshot.
    g.Begin(fresh);
    ExpectSame(ran, Take(g.pc()));
    EXPECT_EQ(g.Log().size(), 3u);
  }
}

TEST(GuardedHostTest, ResetMachineIsAMachineAtPowerOn) {
  GuardedHost& g = GuardedHost::Instance();
  g.Begin(MakeStart(16, kHostMagicQuiet));
  const uint16_t box[] = {0, 0, 1023, 767};
  g.Call(Slot::FillBox, box);
  g.Reset({}, kHostMagicAnnounced);
  const State reused = Take(g.pc());

  machine::Pc pc;
  host::Harness host(pc);
  host.Handshake(kHostMagicAnnounced);
  ExpectSame(reused, Take(pc));
}

}  // namespace
}  // namespace wd::fuzz
