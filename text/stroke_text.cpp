// FIXME: not built yet. The entry thunk removes the arguments; nothing is drawn.
#include "driver/entries.h"

namespace wd {

void StrokeText(FarPtr, int16_t, int16_t, int16_t) {}
void StrokeTextRel(FarPtr, int16_t, int16_t, int16_t) {}
void StrokeTextCStr(int16_t, FarPtr, int16_t, int16_t, int16_t) {}
void StrokeTextCStrRel(int16_t, FarPtr, int16_t, int16_t, int16_t) {}

}  // namespace wd
