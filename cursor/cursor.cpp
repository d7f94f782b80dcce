// FIXME: not built yet. The entry thunk removes the arguments; nothing is drawn.
#include "driver/entries.h"

namespace wd {

void ShowCursor(uint16_t, int16_t, int16_t) {}
void SetCursorStyle(uint16_t, int16_t) {}

}  // namespace wd
