// A stand-in PC put back into a state it was in, for the fuzzers' hosts, which run many inputs
// on one PC: the services started anew on its memory, and a snapshot of everything a started
// PC holds that the next input's calls can see.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/pc.h"

namespace wd::fuzz {

// DOS and the video BIOS as at power-on under `config`, on the PC's memory as it is (DOS lays
// its first control block anew), and the processor's registers as at power-on.
void RestartServices(machine::Pc& pc, const machine::PcConfig& config);

// All of memory (the driver's variables with it), the adapter and the processor's registers.
// The services' records of their calls are no part of it: they start empty after a restart.
struct PcSnapshot {
  explicit PcSnapshot(const machine::Pc& pc);
  void Restore(machine::Pc& pc) const;

  std::vector<uint8_t> ram;
  machine::Adapter adapter;
  machine::Cpu cpu;
};

}  // namespace wd::fuzz
