#include "text/text_state.h"

namespace wd {

constinit TextState gText{};

// The CStringBuffer lives in the image's data segment, which the loader writes afresh.
void ResetTextState() { gText = TextState{}; }

}  // namespace wd
