#include "lines/lines_state.h"

namespace wd {

void ResetLinesState() {}

}  // namespace wd
