#include "machine/pc.h"

#include <new>

namespace wd::machine {

AddressSpace::AddressSpace(Adapter& adapter)
    : adapter_(adapter), ram_(static_cast<uint8_t*>(std::calloc(kMemoryBytes, 1))) {
  if (ram_ == nullptr) throw std::bad_alloc();
}

Pc* gCurrentPc = nullptr;

// Members initialize in declaration order, so adapter and memory exist before dos and bios take
// references to them.
Pc::Pc(const PcConfig& config)
    : adapter(config.planeBytes,
              config.secondBank ? Adapter::Banks::kDualBank : Adapter::Banks::kSingleBank),
      memory(adapter),
      dos(memory, config.firstMcb, config.memoryTop),
      bios(memory, adapter, config.hasMode5D, config.initialMode) {}

Pc::~Pc() {
  // Another PC made current since then keeps its place.
  if (gCurrentPc == this) gCurrentPc = nullptr;
}

void Pc::MakeCurrent() { gCurrentPc = this; }

}  // namespace wd::machine
