// wd1024-view: the window of `wd1024 view`, a program of its own so that only it loads SDL2.
// wd1024 runs it with the arguments that followed `view`.
#include <CLI/CLI.hpp>
#include <iostream>
#include <new>
#include <string>

#include "tools/cli/render.h"
#include "tools/view/view.h"
#include "tools/view/view_options.h"

int main(int argc, char** argv) {
  CLI::App app{"wd1024-view: the window of `wd1024 view`, stepping through a call script",
               "wd1024 view"};
  wd::tools::ViewOptions options;
  std::string zoom;
  wd::tools::AddViewOptions(app, options, zoom);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return wd::tools::kExitBadInput;
  }
  options.zoomLevel = wd::tools::ViewZoomLevel(zoom);
  try {
    return wd::tools::RunView(options, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << "wd1024 view: out of memory" << std::endl;
    return wd::tools::kExitOutputFailed;
  }
}
