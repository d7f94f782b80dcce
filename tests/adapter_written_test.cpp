// The adapter's written-block marks, which the tracer relies on to compare only what a call
// wrote: every display byte any write path changes has its block marked, whatever the write
// mode, function, masks, bank mapping, run shape or edge of memory.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "machine/adapter.h"

namespace wd::machine {
namespace {

// Every changed cell's block is marked; then the marks are cleared.
void ExpectChangesMarked(Adapter& a, std::vector<uint32_t>& before, const char* what, int step) {
  // This is a reference into the adapter rather than a copy, so it shows the memory as the call
  // under test left it, to be compared with the caller's older snapshot.
  const std::vector<uint32_t>& now = a.Memory();
  const std::span<uint8_t> marks = a.WrittenBlocks();
  for (size_t i = 0; i < now.size(); ++i) {
    // Only a change without a mark fails. A mark on an unchanged block is accepted, since a write
    // may store the value already there.
    if (now[i] == before[i]) continue;
    // The shift turns a byte address into a block index, so one mark covers 1 <<
    // kWrittenBlockShift neighbouring addresses.
    ASSERT_TRUE(marks[i >> Adapter::kWrittenBlockShift])
        << what << " at step " << step << " changed byte " << i << " unmarked";
    // Bringing the snapshot up to date cell by cell avoids copying the whole memory after each
    // call.
    before[i] = now[i];
  }
  // Without this, marks left by an earlier call could hide a block that a later call forgets to
  // mark.
  a.ClearWrittenBlocks();
}

TEST(WrittenBlocks, EveryWritePathMarksWhatItChanges) {
  for (const uint32_t planeBytes : {Adapter::kDefaultPlaneBytes, 256u * 1024, 96u * 1024}) {
    Adapter a(planeBytes);
    std::mt19937 rng(planeBytes);
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    // The snapshot follows the fill and the marks are cleared last, so the setup counts neither as
    // a change nor as a mark.
    a.FillMemory(0x5A3C0F81);
    std::vector<uint32_t> before = a.Memory();
    a.ClearWrittenBlocks();
    // Bank register writes are ignored while locked, so this has to come before case 5 can have
    // any effect.
    a.Out16(Port::kGcIndex, 0x0500 | Gc::kPR5);  // PR0A-PR4 unlocked
    for (int step = 0; step < 4000; ++step) {
      // Register cases change no display memory and so need no check; their settings stay in force
      // for the writes of later steps.
      switch (pick(16)) {
        case 0:  // write mode, read mode
          a.Out8(Port::kGcIndex, Gc::kGraphicsMode);
          a.Out8(Port::kGcData, static_cast<uint8_t>(pick(4) | (pick(2) << 3)));
          break;
        case 1:  // function and rotation
          // The low three bits are the rotation and the next two the function: 1Ah gives function
          // 3 with rotation 2.
          a.Out16(Port::kGcIndex, static_cast<uint16_t>(pick(32) << 8 | Gc::kDataRotate));
          break;
        case 2:
          a.Out16(Port::kSeqIndex, static_cast<uint16_t>(pick(16) << 8 | Seq::kMapMask));
          break;
        case 3:
          a.Out16(Port::kGcIndex,
                  static_cast<uint16_t>((pick(2) ? 0xFF : pick(256)) << 8 | Gc::kBitMask));
          break;
        case 4:
          a.Out16(Port::kGcIndex, static_cast<uint16_t>(pick(16) << 8 | Gc::kSetReset));
          a.Out16(Port::kGcIndex, static_cast<uint16_t>(pick(16) << 8 | Gc::kEnableSetReset));
          break;
        case 5:  // bank mapping, one or two banks, granules up to past the end of memory
          a.Out16(Port::kGcIndex, static_cast<uint16_t>(pick(2) * kPR1DualBank << 8 | Gc::kPR1));
          // A granule is 4 KB, so the highest pick, 79, starts at 4F000h, beyond the 40000h bytes
          // of a 256 KB plane.
          a.Out16(Port::kGcIndex, static_cast<uint16_t>(pick(80) << 8 | Gc::kPR0A));
          a.Out16(Port::kGcIndex, static_cast<uint16_t>(pick(80) << 8 | Gc::kPR0B));
          break;
        case 6: {
          // The read loads latches from an unrelated address. Bits outside the bit mask then take
          // those latches, so even a bit mask of 0 can change the target byte.
          const auto o = static_cast<uint16_t>(pick(0x10000));
          (void)a.WindowRead(static_cast<uint16_t>(pick(0x10000)));
          a.WindowWrite(o, static_cast<uint8_t>(pick(256)));
          ExpectChangesMarked(a, before, "WindowWrite", step);
          break;
        }
        case 7:
        case 8: {
          // Step 0 stays on one byte, 128 goes down a display row, and 9000h passes the end of the
          // 64 KB window within two steps.
          static const uint16_t kSteps[] = {1, 1, 128, 3, 0, 0x9000};
          a.LatchedWriteRun(static_cast<uint16_t>(pick(0x10000)), static_cast<uint16_t>(pick(600)),
                            kSteps[pick(6)], static_cast<uint8_t>(pick(256)));
          ExpectChangesMarked(a, before, "LatchedWriteRun", step);
          break;
        }
        case 9:
          a.CopyRun(static_cast<uint16_t>(pick(0x10000)), static_cast<uint16_t>(pick(0x10000)),
                    static_cast<uint16_t>(pick(2000)));
          ExpectChangesMarked(a, before, "CopyRun", step);
          break;
        case 11: {
          // A line's pixels: window offsets with their masks.
          std::vector<uint32_t> pixels(1 + pick(300));
          // The low word holds the offset and bits 16 to 23 a mask with one bit set: offset 1234h
          // with mask 80h is 00801234h. Offsets may repeat within a list.
          for (uint32_t& px : pixels) px = pick(0x10000) | (1u << (16 + pick(8)));
          a.LatchedWriteList(pixels.data(), static_cast<uint16_t>(pixels.size()));
          ExpectChangesMarked(a, before, "LatchedWriteList", step);
          break;
        }
        case 12:
          a.LatchedRowsRun(static_cast<uint16_t>(pick(0x10000)), static_cast<uint16_t>(pick(40)),
                           static_cast<uint16_t>(pick(2) ? 128 : pick(300)),
                           static_cast<uint16_t>(1 + pick(100)), static_cast<uint8_t>(pick(256)),
                           static_cast<uint8_t>(pick(256)), static_cast<uint8_t>(pick(256)));
          ExpectChangesMarked(a, before, "LatchedRowsRun", step);
          break;
        case 13:
          a.CopyRowsRun(static_cast<uint16_t>(pick(0x10000)), 128,
                        static_cast<uint16_t>(pick(0x10000)), static_cast<uint16_t>(pick(300)),
                        static_cast<uint16_t>(pick(30)), static_cast<uint16_t>(pick(130)));
          ExpectChangesMarked(a, before, "CopyRowsRun", step);
          break;
        case 14: {
          // A glyph's rows at any bit position, going up the window.
          std::vector<uint8_t> bits(1 + pick(12));
          for (uint8_t& b : bits) b = static_cast<uint8_t>(pick(256));
          // FF80h is -128 in 16 bits, so adding it to offset 0100h gives 0080h, one row higher.
          a.LatchedBitRowsRun(static_cast<uint16_t>(pick(0x10000)),
                              static_cast<uint16_t>(bits.size()),
                              static_cast<uint16_t>(pick(2) ? 0xFF80 : pick(300)), bits.data(),
                              static_cast<uint8_t>(pick(8)));
          ExpectChangesMarked(a, before, "LatchedBitRowsRun", step);
          break;
        }
        case 10:
          // Addresses reach 63 bytes past the end of the plane. With 96 KB planes, SetPixel rows
          // from 768 on also lie past the end, as 768 * 128 is 96 KB.
          a.SetPlaneByte(static_cast<int>(pick(4)), pick(planeBytes + 64),
                         static_cast<uint8_t>(pick(256)));
          a.SetPixel(static_cast<int>(pick(1024)), static_cast<int>(pick(1100)),
                     static_cast<uint8_t>(pick(16)));
          a.SetCell(pick(planeBytes + 64), static_cast<uint32_t>(rng()));
          ExpectChangesMarked(a, before, "SetPlaneByte, SetPixel, SetCell", step);
          break;
        default:
          // A fill gives every cell the same value, after which copies change nothing until other
          // writes vary the memory, so it runs in only about one step in 320.
          if (pick(20) == 0) {
            a.FillMemory(static_cast<uint32_t>(rng()));
            ExpectChangesMarked(a, before, "FillMemory", step);
          }
          break;
      }
      // An ASSERT in the helper returns from the helper alone. This check ends the test at the
      // first failure, before the stale snapshot makes later steps fail too.
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace wd::machine
