// FIXME: not built yet. The entry thunk removes the arguments; nothing is drawn.
#include "driver/entries.h"

namespace wd {

void ShowBanner() {}
void Text(FarPtr, int16_t, int16_t) {}
void TextRel(FarPtr, int16_t, int16_t) {}
void TextCStr(int16_t, FarPtr, int16_t, int16_t) {}
void TextCStrRel(int16_t, FarPtr, int16_t, int16_t) {}

}  // namespace wd
