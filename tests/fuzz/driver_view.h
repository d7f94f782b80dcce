// The one place the fuzzers read the driver's variables: a copy of all of them, taken between
// calls. The guard compares the copies before and after each call field by field.
#pragma once

#include "cursor/cursor_state.h"
#include "display/display_state.h"
#include "driver/draw_state.h"
#include "text/text_state.h"

namespace wd::fuzz {

struct DriverFields {
  DrawState draw;
  DisplayState display;
  CursorState cursor;
  TextState text;
};

DriverFields ReadDriverFields();

}  // namespace wd::fuzz
