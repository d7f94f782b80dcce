// FIXME: not built yet. The entry thunk removes the arguments; nothing is drawn.
#include "driver/entries.h"

namespace wd {

void Line(int16_t, int16_t, int16_t, int16_t) {}
void LineRel(int16_t, int16_t) {}
void DashedLine(int16_t, int16_t, int16_t, int16_t) {}
void DashedLineRel(int16_t, int16_t) {}

}  // namespace wd
