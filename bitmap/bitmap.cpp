// FIXME: not built yet. The entry thunk removes the arguments; nothing is drawn.
#include "driver/entries.h"

namespace wd {

void DrawBitmapRel(FarPtr, uint16_t, uint16_t, int16_t, int16_t, uint16_t, uint16_t, uint16_t) {}

}  // namespace wd
