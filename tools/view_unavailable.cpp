// `wd1024 view` in a build without SDL2.
#include "tools/render.h"
#include "tools/view.h"

namespace wd::tools {

bool ViewerAvailable() { return false; }

int RunView(const ViewOptions&, std::ostream& err) {
  err << "wd1024 view: this wd1024 was built without SDL2, so it has no window; install SDL2's "
         "development files (Debian: libsdl2-dev) and build again\n";
  return kExitOutputFailed;
}

}  // namespace wd::tools
