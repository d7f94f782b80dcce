// The guard around every fuzzed call: copies of the stand-in PC's memory, display memory and the
// driver's state taken before the call, and after it a check that nothing changed outside the
// places the call's slot may write.
//
// Host memory may change only in the bytes of the call's own out-arguments (as its slot declares
// them and its argument words place them), in the driver's own variables and stack in its data
// segment, and, as the slot's rule allows, in the part of the CaptureBuffer the entry uses, the
// ScaleTable, the BIOS data area and the CStringBuffer. The frame itself, the arguments and the
// return address the host pushed, must be left as pushed, and nothing below it may change: no
// entry stores on the host's stack. An entry that calls DOS may change the control blocks
// only as its DOS calls, replayed on a copy of the memory before the call, change them, and may
// free or resize only its own blocks.
//
// Display memory may change, pixel by pixel, only within the clip window on the screen as the
// driver's state before the call places it, and in the places the entry's rule adds: the
// banner, the arrow cursor and its save area, the saved region and its store, the overbars of
// bitmap text, the first clear of the screen. The driver's state may change only in the fields
// the slot's rule names, the adapter must be left as the next entry expects it, and no call may
// do more adapter work than its rule allows.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/harness.h"
#include "machine/pc.h"
#include "tests/fuzz/driver_view.h"

namespace wd::fuzz {

// Linear addresses [begin, end).
struct LinearRange {
  uint32_t begin;
  uint32_t end;
};

struct CallContext {
  explicit CallContext(int s) : slot(s) {}
  CallContext(int s, std::span<const uint16_t> w) : slot(s), words(w.begin(), w.end()) {}
  int slot;
  // The argument words in declaration order, as the host pushes them.
  std::vector<uint16_t> words;
  // Bytes the host itself writes while the call runs (the script replayer's handshake before
  // a script's first call), which are no part of what the entry may write.
  std::vector<LinearRange> hostWrites;
};

class Guard {
 public:
  // Off-screen display memory the driver owns (plane byte addresses).
  static constexpr uint32_t kVisibleBytes = 0x18000;
  static constexpr uint32_t kRowBytes = 128;  // display bytes of a screen row
  static constexpr uint32_t kCursorAreaBegin = 0x180C8;
  static constexpr uint32_t kCursorAreaEnd = 0x180C8 + 30;
  static constexpr uint32_t kRegionStoreBegin = 0x180E8;
  static constexpr uint32_t kRegionStoreEnd = 0x20000;
  // The lowest host-block offset of the host's stack, where the fuzzers place nothing.
  static constexpr uint16_t kStackZoneBegin = 0xF000;

  Guard();
  ~Guard();

  // Takes every byte of host and display memory of `pc` as the new baseline, for a driver
  // loaded by `host`. The guard's buffers are kept from one baseline to the next.
  void Rebase(machine::Pc& pc, const host::Harness& host);
  // A byte the host itself writes between calls (strings, lists, bitmaps it passes).
  void HostWrite(uint32_t linear, uint8_t value);
  // Takes what the host wrote through the address space since the last check (arguments it
  // placed the way the driver would see them) into the baseline.
  void AdoptHostWrites();

  // Compare all of memory after every call instead of the pages written through the address
  // space and the display memory of calls that made window writes. A driver whose writes do not
  // go through the stand-in's address space needs it; the fast path gives the same verdicts for
  // writes that do.
  void SetFullCompare(bool full) { fullCompare_ = full; }

  void BeforeCall(const CallContext& call);
  // Empty when the call kept to its slot's rule; otherwise what it broke.
  std::string AfterCall();

  uint64_t LastCallWork() const { return lastWork_; }
  // The drawing state the last call started from, for a finding's report.
  std::string StateBefore() const;

  // The frame the host pushes for `words` below a stack pointer of `sp`, byte by byte from its
  // lowest address: the return address and then the words, the last one first.
  static std::vector<uint8_t> Frame(std::span<const uint16_t> words);

 private:
  struct OutByte {
    uint32_t linear;
    int arg;                 // argument index in the slot's declaration
    uint32_t displayBefore;  // display byte a window out-argument reaches, before the call
  };
  struct Rect {
    int32_t left, top, right, bottom;  // screen pixels, inclusive
  };
  struct ByteArea {
    uint32_t base;  // display byte of the top-left byte
    uint32_t rows;
    uint32_t width;  // bytes per row
  };

  std::string CheckDos();
  std::string CheckChain() const;
  std::string CheckState();
  std::string CheckHostMemory();
  std::string CheckDisplayMemory();
  // Graphics open in the driver's mode with its two bank registers in force.
  bool DriverMode(const DriverFields& f) const;
  std::string CheckAdapterAtRest() const;
  std::vector<LinearRange> AllowedHostRanges() const;
  std::vector<LinearRange> CaptureRights() const;
  bool OutArgTouchesDosMemory() const;
  // The clip window on the screen by the state before the call; false when it holds no pixel.
  bool ScreenWindow(Rect& r) const;
  // Smallest and largest ScaleTable word of the baseline for relative coordinates 0..last.
  bool TableRange(uint32_t last, int32_t& lo, int32_t& hi) const;
  std::string Describe(uint32_t linear) const;
  static void RowMask(const std::vector<Rect>& rects, int32_t row, uint8_t (&mask)[kRowBytes]);

  machine::Pc* pc_ = nullptr;
  const host::Harness* host_ = nullptr;
  std::vector<uint8_t> ram_;
  std::vector<uint32_t> display_;
  bool fullCompare_ = false;

  // Taken by BeforeCall.
  int slot_ = 0;
  std::vector<uint16_t> words_;
  std::vector<LinearRange> hostWrites_;
  std::vector<OutByte> out_;
  uint32_t frameBegin_ = 0, frameEnd_ = 0;  // linear
  machine::AdapterCounters counters_{};
  size_t dosCalls_ = 0;
  size_t biosCalls_ = 0;
  DriverFields before_{};
  bool modeBefore_ = false;
  std::vector<machine::McbInfo> chain_;
  uint64_t lastWork_ = 0;

  // The DOS calls of the call replayed on a copy of the memory before it.
  struct Model;
  std::unique_ptr<Model> model_;
  bool modelRan_ = false;
  bool dosExcused_ = false;
  std::vector<uint32_t> dosParagraphs_;  // control blocks the model or DOS may have written
};

// Bytes an out-argument of this kind has the entry write; 0 for any other argument.
uint16_t OutArgumentBytes(host::ArgKind kind);

// Whether a far pointer's byte is one the host cannot hand to an entry as an out-argument
// without breaking itself in a way no guard can judge: the frame of the call (its arguments
// and the return address, `words` of them below the stack top), the driver's code segment, and
// its variables and stack, which an out-argument there would overwrite under the driver; and
// the control blocks of the host's block and of the image's, which DOS would then take for free
// memory and hand out, the host's stack or the driver with it. The other control blocks, free
// memory, the image's other data (the CStringBuffer among it), the stack below the frame, the
// interrupt table and the display window are all fair targets.
bool HostForbids(const host::Harness& host, uint16_t words, uint32_t linear);

}  // namespace wd::fuzz
