// FIXME: not built yet. The entry thunk removes the arguments; nothing is drawn.
#include "driver/entries.h"

namespace wd {

void DrawGrid(int16_t) {}
void DrawGridOffset(int16_t, int16_t, int16_t) {}

}  // namespace wd
