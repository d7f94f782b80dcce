// Private variables of the shapes subsystem that persist between entries.
#pragma once

namespace wd {

// Restores this subsystem's variables to their values in a freshly loaded image.
void ResetShapesState();

}  // namespace wd
