#include "shapes/shapes_state.h"

namespace wd {

void ResetShapesState() {}

}  // namespace wd
