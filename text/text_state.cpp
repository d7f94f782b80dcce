#include "text/text_state.h"

namespace wd {

void ResetTextState() {}

}  // namespace wd
