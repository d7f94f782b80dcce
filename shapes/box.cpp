// FIXME: not built yet. The entry thunk removes the arguments; nothing is drawn.
#include "driver/entries.h"

namespace wd {

void EraseBox(int16_t, int16_t, int16_t, int16_t) {}
void FillBox(int16_t, int16_t, int16_t, int16_t) {}
void InvertBox(int16_t, int16_t, int16_t, int16_t) {}

}  // namespace wd
