// `wd1024 view`: a window that shows the screen while a call script replays, stepped call by
// call from the keyboard, with status lines telling each call's result and cost, the zoom and
// scroll, and the pixel under the pointer. The keys are in view_frame.h (ViewKeyLines).
//
// The window is a program of its own, wd1024-view, built when SDL2 and SDL2_ttf are found;
// `wd1024 view` runs it, so that render and trace never load SDL.
#pragma once

#include <ostream>
#include <string>

#include "host/cpu_runner.h"
#include "machine/pc.h"
#include "tools/machine/machine_settings.h"

namespace wd::tools {

struct ViewOptions {
  std::string script;
  int zoomLevel = -1;        // index into kZoomLevels; -1 picks the largest up to 1:1 that fits
  bool offscreen = false;    // start with the off-screen rows shown
  bool allWarnings = false;  // tell every warning on `err`, not the first of each entry and reason
  // A folder for a PNG of the window after it first shows and after each key it handles:
  // shot-0000.png, shot-0001.png, ... read back from the renderer, each with its status lines
  // in shot-0000.txt, ...
  std::string shotDir;
  machine::PcConfig pc;
  host::DriverKind driver = host::DriverKind::kNative;
  MachineSettings machine;  // the machine flags, over the script's `.machine` lines
};

// Opens the window and runs until it is closed. Returns the exit status: a script that does not
// read is exit status 2 with `FILE:LINE: reason` on `err`; no display, a window that cannot be
// opened or a shot that cannot be written exit status 1.
int RunView(const ViewOptions& options, std::ostream& err);

}  // namespace wd::tools
