/*
 * Copies a PC's RAM, adapter and processor state out and back, and rebuilds its DOS and BIOS
 * services, which a snapshot does not hold.
 */
#include "tests/fuzz/pc_snapshot.h"

#include <algorithm>
#include <new>

namespace wd::fuzz {

void RestartServices(machine::Pc& pc, const machine::PcConfig& config) {
  pc.dos.~Dos();
  // Placement new rebuilds the service at its old address inside pc.
  new (&pc.dos) machine::Dos(pc.memory, config.firstMcb, config.memoryTop);
  pc.bios.~VideoBios();
  new (&pc.bios) machine::VideoBios(pc.memory, pc.adapter, config.hasMode5D, config.initialMode);
  pc.cpu = {};
}

PcSnapshot::PcSnapshot(const machine::Pc& pc)
    : ram(pc.memory.Ram(), pc.memory.Ram() + machine::kMemoryBytes),
      adapter(pc.adapter),
      cpu(pc.cpu) {}

void PcSnapshot::Restore(machine::Pc& pc) const {
  std::copy(ram.begin(), ram.end(), pc.memory.Ram());
  pc.adapter = adapter;
  pc.cpu = cpu;
}

}  // namespace wd::fuzz
