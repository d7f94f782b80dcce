// CStringBuffer: the counted copy of a C string that the C-string text entries draw from.
#pragma once

#include <cstdint>

#include "driver/far_ptr.h"

namespace wd {

// The buffer in the driver's data segment.
FarPtr CStringBuffer();

// Copies at most maxLen + 1 characters of the C string, never more than 255, into the buffer
// as a counted string and returns the buffer. A negative maxLen copies none.
FarPtr ConvertToCStringBuffer(int16_t maxLen, FarPtr string);

}  // namespace wd
