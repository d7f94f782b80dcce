/*
 * Holds the shared display state; a reset restores defaults without touching adapter or buffer.
 */
#include "display/display_state.h"

namespace wd {

constinit DisplayState gDisplay{};

void ResetDisplayState() { gDisplay = DisplayState{}; }

}  // namespace wd
