// What each slot may change, counting the entries it calls itself, and how much adapter work one
// call may take. The guard checks every call against its slot's rule.
#pragma once

#include <cstdint>

namespace wd::fuzz {

enum SlotPermission : uint16_t {
  kMayDraw = 1 << 0,            // the visible screen, rows 0..767
  kMayUseCursorArea = 1 << 1,   // the arrow's off-screen save area
  kMayUseRegionStore = 1 << 2,  // the off-screen region store
  kMayWriteCapture = 1 << 3,    // the CaptureBuffer block
  kMayWriteScaleTable = 1 << 4,
  kMayCallDos = 1 << 5,             // allocate and free the driver's own blocks
  kMayCallBios = 1 << 6,            // video BIOS, which keeps its state in the BIOS data area
  kMayWriteCStringBuffer = 1 << 7,  // the counted copy of a C string in the driver's data
};

struct SlotRule {
  uint16_t permissions;
  // Window reads, window writes and port writes one call may make. Each bound is the work of
  // the largest call the entry can be asked for (a full-screen fill, a 255-character string,
  // a 128-row capture), with room to spare; an entry that runs past it loops where it must not.
  uint32_t maxAdapterWork;
};

const SlotRule& RuleFor(int slot);

}  // namespace wd::fuzz
