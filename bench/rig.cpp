#include "bench/rig.h"

#include <vector>

namespace wd::bench {

DriverRig::DriverRig() : host_(pc_) {
  host_.Handshake(0xA55A);
  const FarAddr capSeg = host_.Alloc(2);
  const FarAddr status = host_.Alloc(1);
  host_.Invoke(Slot::OpenGraphics, capSeg, 1, status);
  if (host_.ReadByte(status) != 0) throw host::HostError("OpenGraphics failed");
  host_.Invoke(Slot::SetClipWindow, 0, 0, 1023, 767);
  host_.Invoke(Slot::SetOrigin, 0, 0);
  host_.Invoke(Slot::SetColor, 15);
  pc_.adapter.ResetCounters();
}

}  // namespace wd::bench
