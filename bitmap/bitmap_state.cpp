#include "bitmap/bitmap_state.h"

namespace wd {

void ResetBitmapState() {}

}  // namespace wd
