/*
 * Defines the global DrawState and the reset that reassigns its default member values before
 * calling the six subsystem resets in turn.
 */
#include "driver/draw_state.h"

#include "bitmap/bitmap_state.h"
#include "cursor/cursor_state.h"
#include "display/display_state.h"
#include "lines/lines_state.h"
#include "shapes/shapes_state.h"
#include "text/text_state.h"

namespace wd {

constinit DrawState gState{};

void ResetDriverForLoad() {
  gState = DrawState{};
  ResetDisplayState();
  ResetLinesState();
  ResetShapesState();
  ResetTextState();
  ResetCursorState();
  ResetBitmapState();
}

}  // namespace wd
