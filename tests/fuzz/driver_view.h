// The one place the fuzzers read the driver's variables: a copy of all of them, taken between
// calls from the loaded image's data segment. The guard compares the copies before and after
// each call field by field.
#pragma once

#include "cursor/cursor_state.h"
#include "display/display_state.h"
#include "driver/draw_state.h"
#include "host/harness.h"
#include "text/text_state.h"

namespace wd::fuzz {

struct DriverFields {
  DrawState draw;
  DisplayState display;
  CursorState cursor;
  TextState text;
};

DriverFields ReadDriverFields(const host::Harness& host);

}  // namespace wd::fuzz
