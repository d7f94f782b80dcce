// The stand-in PC: address space, adapter, DOS and video BIOS, and the few processor registers
// a far call needs. The driver reaches it only through the platform binding.
#pragma once

#include <cstdint>

#include "machine/adapter.h"
#include "machine/address_space.h"
#include "machine/dos.h"
#include "machine/regs.h"
#include "machine/video_bios.h"

namespace wd::machine {

struct PcConfig {
  uint32_t planeBytes = Adapter::kDefaultPlaneBytes;
  bool hasMode5D = true;
  // Whether the second bank register maps (a WD90C00), or not (DOSBox's Paradise adapter).
  bool secondBank = true;
  uint16_t memoryTop = 0xA000;  // first paragraph past conventional memory
  uint16_t firstMcb = Dos::kDefaultFirstMcb;
  uint8_t initialMode = kModeText80x25;
};

class Pc {
 public:
  explicit Pc(const PcConfig& config = {});
  ~Pc();
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  // Makes this PC the one the driver's platform binding talks to.
  void MakeCurrent();

  Adapter adapter;
  AddressSpace memory;
  Dos dos;
  VideoBios bios;
  Cpu cpu;
};

// The PC the driver currently runs on. Set by Pc::MakeCurrent.
extern Pc* gCurrentPc;

}  // namespace wd::machine
