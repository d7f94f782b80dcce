// The guard around every fuzzed call: a copy of the stand-in PC's memory taken before the call,
// and after it a check that nothing changed outside the places the call may write.
//
// Host memory may change only in the call's out-arguments, in the call's frame on the host's
// stack (never below it), in the driver's own variables and stack, and, as the slot's rule
// allows, in the CStringBuffer, the driver's own DOS blocks, the memory control blocks and free
// memory (while the driver allocates or frees), and the BIOS data area.
// Display memory may change on the visible screen for drawing entries, and off the screen only
// in the arrow's save area and the region store. The driver's blocks must stay whole in an
// intact MCB chain, no other block may appear or vanish, between entries the adapter must be
// left as the next entry expects it, and no call may do more adapter work than its rule allows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/harness.h"
#include "machine/pc.h"

namespace wd::fuzz {

// Linear addresses [begin, end).
struct LinearRange {
  uint32_t begin;
  uint32_t end;
};

struct CallContext {
  explicit CallContext(int s) : slot(s) {}
  int slot;
  // Bytes the call may write through its out-arguments.
  std::vector<LinearRange> writable;
  // An out-argument lies in the display window: its writes reach display memory.
  bool outArgInWindow = false;
};

// Out-argument bytes for a far pointer: `count` bytes from seg:off, wrapping within the segment.
void AddWritable(CallContext& call, uint16_t seg, uint16_t off, uint16_t count);

class Guard {
 public:
  // Off-screen display memory the driver owns (plane byte addresses).
  static constexpr uint32_t kVisibleBytes = 0x18000;
  static constexpr uint32_t kCursorAreaBegin = 0x180C8;
  static constexpr uint32_t kCursorAreaEnd = 0x180C8 + 30;
  static constexpr uint32_t kRegionStoreBegin = 0x180E8;
  static constexpr uint32_t kRegionStoreEnd = 0x20000;
  // The host block's offsets from here to the stack top hold the stack, where the harness pushes
  // a call's words and far return address.
  static constexpr uint16_t kStackZoneBegin = 0xF000;

  // Takes every byte of host and display memory of `pc` as the new baseline, for a driver
  // loaded by `host`. The guard's buffers are kept from one baseline to the next.
  void Rebase(machine::Pc& pc, const host::Harness& host);
  // A byte the host itself writes between calls (strings, lists, bitmaps it passes).
  void HostWrite(uint32_t linear, uint8_t value);

  // Takes what the host wrote through the address space since the last check (arguments it
  // placed the way the driver would see them) into the baseline.
  void AdoptHostWrites();

  void BeforeCall(const CallContext& call);
  // Empty when the call kept to its slot's rule; otherwise what it broke.
  std::string AfterCall(const CallContext& call);

  uint64_t LastCallWork() const { return lastWork_; }

 private:
  struct DriverBlocks {
    uint16_t captureSeg, captureUpperSeg, tableSeg, tableParagraphs;
  };
  DriverBlocks CurrentBlocks() const;

  std::string CheckHostMemory(bool servicesCalled, const std::vector<LinearRange>& allowed);
  std::string CheckDisplayMemory(const CallContext& call, uint64_t windowWrites);
  std::string CheckChain();
  std::string CheckAdapterAtRest() const;
  std::vector<LinearRange> AllowedHostRanges(const CallContext& call) const;
  std::string Describe(uint32_t linear) const;

  machine::Pc* pc_ = nullptr;
  const host::Harness* host_ = nullptr;
  std::vector<uint8_t> ram_;
  std::vector<uint32_t> display_;
  bool visibleStale_ = false;

  // Taken by BeforeCall.
  machine::AdapterCounters counters_{};
  size_t dosCalls_ = 0;
  size_t biosCalls_ = 0;
  DriverBlocks blocks_{};
  std::vector<machine::McbInfo> chain_;
  uint64_t lastWork_ = 0;
};

// Whether a byte is one the host relies on between calls, so that an out-argument the host
// points there would break the host rather than test the driver: the control blocks, the
// driver image with its entry table, the host's stack, and free memory, where an allocation
// during the call may place a control block.
bool HostRelies(const machine::Pc& pc, const host::Harness& host, uint32_t linear);

}  // namespace wd::fuzz
