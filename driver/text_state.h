// Private variables of the text subsystem that persist between entries.
#pragma once

#include <cstdint>

namespace wd {

struct TextState {
  // Set by the selector string: the next stroke string takes its first symbol from the
  // alternate set.
  uint8_t AlternateSymbolFlag = 0;
  uint8_t Spare = 0;
};

}  // namespace wd
