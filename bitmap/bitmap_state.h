// Private variables of the bitmap subsystem that persist between entries.
#pragma once

namespace wd {

// Restores this subsystem's variables to their values in a freshly loaded image.
void ResetBitmapState();

}  // namespace wd
