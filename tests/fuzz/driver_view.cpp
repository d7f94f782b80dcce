#include "tests/fuzz/driver_view.h"

namespace wd::fuzz {

DriverFields ReadDriverFields() { return {gState, gDisplay, gCursor, gText}; }

}  // namespace wd::fuzz
