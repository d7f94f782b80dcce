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

  // A far call into seg:off. The caller has pushed the arguments and then the return address
  // retSeg:retOff at pc.cpu.ss:sp, and set DS and ES. Runs the driver's code until it returns
  // there; pc.cpu then holds the registers as the code left them: CS the caller's, SP past the
  // arguments it removed, AX and DX the result. Throws HostError when the code cannot run.
  virtual void FarCall(machine::Pc& pc, uint16_t seg, uint16_t off, uint16_t retSeg,
                       uint16_t retOff) = 0;

  // The image started by DOS as a program at seg:off, with pc.cpu as DOS sets it up (DS and ES
  // on the PSP, SS:SP from the image's header), run until it ends through int 21h function 4Ch.
  virtual void RunProgram(machine::Pc& pc, uint16_t seg, uint16_t off) = 0;
};

// The hosted build's entries, called as C++ functions behind the offsets of the image it lays
// (host::NativeImage). Throws HostError for an offset where no routine starts.
std::unique_ptr<DriverRunner> MakeNativeRunner();

}  // namespace wd::host
