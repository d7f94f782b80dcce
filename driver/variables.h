// Every variable of the driver, in one record in the data segment of the loaded image: the load
// puts their initial values there, each loaded image is a driver of its own, and a copy of the
// machine's memory is a copy of the driver's state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "driver/cursor_state.h"
#include "driver/display_state.h"
#include "driver/draw_state.h"
#include "driver/image.h"
#include "driver/platform.h"
#include "driver/text_state.h"

namespace wd {

inline constexpr uint16_t kCStringBufferBytes = 256;

struct DriverVariables {
  DrawState draw;
  DisplayState display;
  CursorState cursor;
  TextState text;
  // CStringBuffer: a length byte and up to 255 characters, the counted form of a C string that
  // the C-string text entries draw from. Last, so that the variables before it form one range.
  uint8_t CStringBuffer[kCStringBufferBytes] = {};
};

// The same bytes in both builds: no padding, and the offsets and size that only 8- and 16-bit
// fields at their natural alignment give (a pointer or a wider field would move them in one).
static_assert(std::has_unique_object_representations_v<DriverVariables>);
inline constexpr uint16_t kVariablesBytes = 0x0160;
static_assert(sizeof(DriverVariables) == kVariablesBytes);
static_assert(offsetof(DriverVariables, display) == 0x3A &&
              offsetof(DriverVariables, cursor) == 0x50 &&
              offsetof(DriverVariables, text) == 0x5E &&
              offsetof(DriverVariables, CStringBuffer) == 0x60);
inline constexpr uint16_t kCStringBufferOffset =
    kVariablesOffset + offsetof(DriverVariables, CStringBuffer);

inline DriverVariables& Variables() {
  return platform::DataObject<DriverVariables>(kVariablesOffset);
}
inline DrawState& DrawVars() { return Variables().draw; }
inline DisplayState& DisplayVars() { return Variables().display; }
inline CursorState& CursorVars() { return Variables().cursor; }
inline TextState& TextVars() { return Variables().text; }

}  // namespace wd
