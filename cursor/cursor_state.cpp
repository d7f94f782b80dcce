#include "cursor/cursor_state.h"

namespace wd {

void ResetCursorState() {}

}  // namespace wd
