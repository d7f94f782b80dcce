// Two stand-in PCs after the same calls, one running the driver natively and one running the
// image on the x86 processor: what must be equal, and the one place that says where they may
// differ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/harness.h"
#include "machine/pc.h"

namespace wd::test {

// A range of linear addresses, [begin, end).
struct LinearSpan {
  uint32_t begin = 0;
  uint32_t end = 0;
};

// Where the two drivers may differ: RAM only. Everything else the PCs hold must be equal, the
// DOS and BIOS calls' records to every register they hold.
struct ParityAllowance {
  // RAM that may differ, at the same addresses in both PCs (the two drivers load at the same
  // segment, which the control block chain, compared as RAM, shows).
  std::vector<LinearSpan> ram;
};

// The allowance for the two drivers both loaded from WD1024.EXE (host::MakeHarness with the
// image's load module), so that memory holds the same code and constant tables: the entry
// frame in the code segment, where the image keeps its caller's registers while it runs, and
// the private stack, which only the image uses (the hosted build's routines run on the
// process's stack). Everything else of the image, its variables included, is compared.
ParityAllowance DriverAllowance(const host::Harness& harness);

// The first difference between the two PCs outside what `allow` allows, as a sentence naming
// the place and both values; empty when they are equal. Compared: RAM (the host's memory, the
// control block chain, the driver's other blocks, the BIOS data area, the interrupt table),
// all of display memory, the adapter's registers, indices, latches, counters and port-write
// trace, the DOS console and exit state, and the DOS and BIOS calls.
std::string FirstDifference(const machine::Pc& native, const machine::Pc& image,
                            const ParityAllowance& allow);

}  // namespace wd::test
