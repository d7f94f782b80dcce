// Two stand-in PCs after the same calls, one running the driver natively and one running the
// image on the x86 processor: what must be equal, and the one place that says where they may
// differ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/pc.h"

namespace wd::test {

// A range of linear addresses, [begin, end).
struct LinearSpan {
  uint32_t begin = 0;
  uint32_t end = 0;
};

// Where the two drivers may differ. Everything else the PCs hold must be equal.
struct ParityAllowance {
  // RAM of the driver's own image block, where the two builds keep code of different shapes
  // and the image keeps its private stack. Each PC's own span (they are equal when the two
  // loaded alike, which the MCB chain, compared as RAM, shows).
  LinearSpan nativeImage;
  LinearSpan imageImage;
  // The stand-in DOS and BIOS record each call's registers as given, including registers the
  // function does not read (ES for an allocation, BX for a mode query), which the two builds
  // leave as their code happens to have them: only the registers a function reads and answers
  // in are compared. See the comparison of calls in parity.cpp.
};

// The first difference between the two PCs outside what `allow` allows, as a sentence naming
// the place and both values; empty when they are equal. Compared: RAM (the host's memory, the
// control block chain, the driver's other blocks, the BIOS data area, the interrupt table),
// all of display memory, the adapter's registers, indices, latches, counters and port-write
// trace, the DOS console and exit state, and the DOS and BIOS calls.
std::string FirstDifference(const machine::Pc& native, const machine::Pc& image,
                            const ParityAllowance& allow);

}  // namespace wd::test
