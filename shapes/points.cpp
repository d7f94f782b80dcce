// FIXME: not built yet. The entry thunk removes the arguments; nothing is drawn.
#include "driver/entries.h"

namespace wd {

void PlotPoints(int16_t, FarPtr) {}

}  // namespace wd
