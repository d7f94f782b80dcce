// The options of `wd1024 view`, in one place for the two programs that read them: wd1024, which
// checks them and shows them in its help, and wd1024-view, the program with the window that
// wd1024 hands them to.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "tools/cli/render.h"
#include "tools/machine/machine_options.h"
#include "tools/view/view.h"
#include "tools/view/view_frame.h"

namespace wd::tools {

// The zooms `view --zoom` takes, in the order of the viewer's zoom levels.
inline const std::vector<std::string> kViewZoomNames = {"0.5", "1", "2", "3", "4"};

// Adds the view options to `command`; the zoom lands in `zoom` as one of kViewZoomNames.
inline void AddViewOptions(CLI::App& command, ViewOptions& options, std::string& zoom) {
  command.add_option("script", options.script, "The call script")->required();
  AddDriverOption(command, options.driver);
  command
      .add_option("--zoom", zoom,
                  "Start at this zoom (default: the largest up to 1 at which the screen fits)")
      ->check(CLI::IsMember(kViewZoomNames))
      ->option_text("0.5|1|2|3|4");
  command.add_flag("--offscreen", options.offscreen, "Start with the off-screen rows shown");
  command.add_flag("--all-warnings", options.allWarnings,
                   "Tell every warning on standard error, repeats included (the status lines "
                   "show the newest either way)");
  command.add_option("--shot-dir", options.shotDir,
                     "Write a PNG of the window, read back from it, when it first shows and "
                     "after each key: shot-0000.png, shot-0001.png, ..., each with its status "
                     "lines as text beside it (shot-0000.txt, ...)");
  AddMachineOptions(command, options.machine);
  command.footer(
      "\nThe keys and what the status lines show: wd1024 help keys (or h in the window)\n\n" +
      std::string(kExitStatusHelp));
}

// `wd1024 help keys`: the viewer's keys and what its status lines and window show.
inline std::string ViewKeysHelp() {
  std::string text = "KEYS\n";
  for (const std::string_view line : ViewKeyLines()) text += "  " + std::string(line) + "\n";
  text +=
      "The status lines show the last call with its result and out-arguments, its cost in\n"
      "window reads, window writes and port writes, how far the script has run, the newest\n"
      "warning (warnings are told on standard error as render tells them), the zoom and\n"
      "scroll, and the pixel under the pointer. The window shows display memory as the driver\n"
      "left it, the cursor included; at zoom 1/2 each pixel shows one of the colours of the\n"
      "2 x 2 pixels it covers. Files that .png and .dump name are not written. Without a\n"
      "display (no DISPLAY or WAYLAND_DISPLAY) the viewer says so and exits with status 1.\n";
  return text;
}

// The zoom level of a --zoom value (-1 when none was given).
inline int ViewZoomLevel(const std::string& zoom) {
  for (size_t i = 0; i < kViewZoomNames.size(); ++i)
    if (zoom == kViewZoomNames[i]) return static_cast<int>(i);
  return -1;
}

}  // namespace wd::tools
