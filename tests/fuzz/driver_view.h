// The one place the fuzzers read the driver's variables: a copy of all of them, taken between
// calls from the loaded image's data segment. The guard compares the copies before and after
// each call field by field.
#pragma once

#include "driver/cursor_state.h"
#include "driver/display_state.h"
#include "driver/draw_state.h"
#include "driver/text_state.h"
#include "host/harness.h"

namespace wd::fuzz {

struct DriverFields {
  DrawState draw;
  DisplayState display;
  CursorState cursor;
  TextState text;
};

DriverFields ReadDriverFields(const host::Harness& host);

}  // namespace wd::fuzz
