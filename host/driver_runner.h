// How the driver's code runs when the host calls it: the seam between the host's side of a far
// call (the words pushed, the far return address, the stack checked afterwards) and the way the
// loaded driver executes. The hosted build runs its entries natively; a CPU emulator running the
// 16-bit image on the same stand-in PC is another way.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/pc.h"

namespace wd::host {

class DriverRunner {
 public:
  virtual ~DriverRunner() = default;

  // Runs the driver's code from cs:ip, with pc.cpu as the caller set it up (for a far call,
  // SS:SP at the far return address), until the code returns far to the caller or ends the
  // program through DOS. pc.cpu then holds the registers as the code left them: CS the caller's,
  // SP past the arguments removed, AX and DX the result.
  virtual void Run(machine::Pc& pc, uint16_t cs, uint16_t ip) = 0;
};

// The hosted build's entries, called as C++ functions behind the offsets of the image it lays
// (host::NativeImage). Throws HostError for an offset where no routine starts.
std::unique_ptr<DriverRunner> MakeNativeRunner();

}  // namespace wd::host
