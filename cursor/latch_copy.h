// Byte copies inside display memory through the latches, for the arrow's save-under and the
// region store. Valid only under PresetLatchCopy (write mode 1, all planes): the read loads the
// four latches from the source byte and the write stores them, whatever value is written, so
// each copy moves eight pixels of all four planes.
#pragma once

#include <cstdint>

#include "driver/platform.h"

namespace wd {

inline void LatchCopy(uint16_t from, uint16_t to) {
  platform::WindowWrite(to, platform::WindowRead(from));
}

// `count` copies from consecutive offsets to consecutive offsets, in order, made as one run.
inline void LatchCopyRun(uint16_t from, uint16_t to, uint16_t count) {
  platform::WindowCopyRun(from, to, count);
}

}  // namespace wd
