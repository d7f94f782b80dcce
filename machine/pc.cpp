#include "machine/pc.h"

namespace wd::machine {

Pc* gCurrentPc = nullptr;

Pc::Pc(const PcConfig& config)
    : adapter(config.planeBytes,
              config.secondBank ? Adapter::Banks::kDualBank : Adapter::Banks::kSingleBank),
      memory(adapter),
      dos(memory, config.firstMcb, config.memoryTop),
      bios(memory, adapter, config.hasMode5D, config.initialMode) {}

Pc::~Pc() {
  if (gCurrentPc == this) gCurrentPc = nullptr;
}

void Pc::MakeCurrent() { gCurrentPc = this; }

}  // namespace wd::machine
