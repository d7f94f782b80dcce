// The address space's table fill against the loop of word writes it stands for: RAM, the pages
// marked written and the display window must end alike, in plain RAM, across page boundaries,
// where the offsets wrap within the segment, where the pairs reach the window and at the 1 MB
// wrap.
#include "machine/address_space.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace wd::machine {
namespace {

TEST(AddressSpace, WritePairsIsTheLoopOfWordWrites) {
  struct Case {
    uint16_t seg, off, count;
  };
  const Case cases[] = {
      {0x1000, 0x0000, 768},  // a span table in plain RAM, across a page boundary
      {0x1000, 0x0FFE, 3},    // a pair split by a page boundary
      {0x2000, 0xFFF0, 8},    // offsets wrapping within the segment
      {0x2000, 0xFFFF, 2},    // a word at FFFFh
      {0x9FF0, 0x0000, 64},   // from RAM into the display window
      {0xFFFF, 0x0000, 16},   // across the 1 MB wrap
      {0x3000, 0x0010, 0},    // nothing
      {0x3000, 0x0000, 16384},
  };
  for (const Case& c : cases) {
    Adapter fillAdapter, loopAdapter;
    AddressSpace fill(fillAdapter), loop(loopAdapter);
    fill.ClearWrittenPages();
    loop.ClearWrittenPages();
    fill.WritePairs(c.seg, c.off, c.count, 0x1234, 0xABCD);
    for (uint32_t k = 0; k < c.count; ++k) {
      loop.Write16(c.seg, static_cast<uint16_t>(c.off + 4 * k), 0x1234);
      loop.Write16(c.seg, static_cast<uint16_t>(c.off + 4 * k + 2), 0xABCD);
    }
    SCOPED_TRACE(::testing::Message()
                 << std::hex << c.seg << ":" << c.off << " count " << std::dec << c.count);
    EXPECT_TRUE(std::equal(fill.Ram(), fill.Ram() + kMemoryBytes, loop.Ram()));
    EXPECT_EQ(fill.WrittenPages(), loop.WrittenPages());
    EXPECT_EQ(fillAdapter.Memory(), loopAdapter.Memory());
    EXPECT_EQ(fillAdapter.Counters().windowWrites, loopAdapter.Counters().windowWrites);
  }
}

}  // namespace
}  // namespace wd::machine
