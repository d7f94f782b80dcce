// Helpers for bad-input tests: words a careless host might pass, and a snapshot of conventional
// memory (below the display window) to check afterwards that a call wrote nothing but the places
// it may, the CaptureBuffer, the host's stack and the driver's own variables and stack.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "host/harness.h"
#include "machine/pc.h"

namespace wd::test {

// Mostly values near a centre, now and then any word at all.
class Words {
 public:
  explicit Words(uint32_t seed) : rng_(seed) {}
  int Near(int centre, int spread) {
    if (Between(0, 9) == 0) return Any();
    return centre + Between(-spread, spread);
  }
  int Any() { return Between(-32768, 32767); }
  int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

 private:
  std::mt19937 rng_;
};

class MemoryGuard {
 public:
  MemoryGuard(machine::Pc& pc, host::Harness& host)
      : pc_(pc), host_(host), before_(pc.memory.Ram(), pc.memory.Ram() + machine::kWindowLinear) {}

  struct Range {
    uint32_t begin, end;  // linear addresses, end exclusive
  };

  // Fails on the first byte changed outside the given ranges, the top 4 KB of the host's block,
  // where its stack lies, and the driver's variables (but for the CStringBuffer) and stack.
  void ExpectUnchangedOutside(std::initializer_list<Range> allowed) const {
    const uint8_t* after = pc_.memory.Ram();
    const uint32_t stackStart = machine::Linear(host_.HostSeg(), 0xF000);
    const uint32_t stackEnd = machine::Linear(host_.HostSeg(), 0xFFFF) + 1;
    const host::LinearRange vars = host_.VariablesRange();
    const host::LinearRange driverStack = host_.PrivateStackRange();
    for (uint32_t a = 0; a < machine::kWindowLinear; ++a) {
      if (a >= stackStart && a < stackEnd) continue;
      if ((a >= vars.begin && a < vars.end) || (a >= driverStack.begin && a < driverStack.end))
        continue;
      bool inside = false;
      for (const Range& r : allowed) inside = inside || (a >= r.begin && a < r.end);
      if (inside) continue;
      ASSERT_EQ(after[a], before_[a]) << "changed at " << a;
    }
  }

  // The same, with the CaptureBuffer (when one is held) as the only place allowed.
  void ExpectUnchangedOutsideBufferAndStack() const {
    const uint16_t seg = host_.State().display.CaptureBufferSeg;
    const uint32_t bufStart = seg ? machine::Linear(seg, 0) : 0;
    ExpectUnchangedOutside({{bufStart, seg ? bufStart + 0x4000 : 0}});
  }

 private:
  machine::Pc& pc_;
  host::Harness& host_;
  std::vector<uint8_t> before_;
};

}  // namespace wd::test
