/*
 * Holds the cursor state, constant-initialised before any dynamic initialiser runs.
 */
#include "cursor/cursor_state.h"

namespace wd {

constinit CursorState gCursor{};

void ResetCursorState() { gCursor = CursorState{}; }

}  // namespace wd
