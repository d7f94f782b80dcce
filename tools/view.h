// `wd1024 view`: a window that shows the screen while a call script replays, stepped call by
// call from the keyboard, with a status line telling each call's result and cost.
//
//   space  step one call          enter  run to the next .png or .pause, or the end
//   r      restart                + / -  zoom in / out
//   o      show the off-screen rows 768 and beyond, or hide them
//   arrows, mouse wheel  scroll   q, escape  quit
//
// The window is an optional part of the build (SDL2); without it the command says so.
#pragma once

#include <ostream>
#include <string>

#include "machine/pc.h"

namespace wd::tools {

struct ViewOptions {
  std::string script;
  int zoomLevel = -1;      // index into kZoomLevels; -1 picks the largest up to 1:1 that fits
  bool offscreen = false;  // start with the off-screen rows shown
  // A folder for a PNG of the window after it first shows and after each key it handles:
  // shot-0000.png, shot-0001.png, ... read back from the window's own surface.
  std::string shotDir;
  machine::PcConfig pc;
};

// Whether this build has the window.
bool ViewerAvailable();

// Opens the window and runs until it is closed. Returns the exit status: a script that does not
// read is exit status 2 with `FILE:LINE: reason` on `err`, a window that cannot be opened or a
// shot that cannot be written exit status 1.
int RunView(const ViewOptions& options, std::ostream& err);

}  // namespace wd::tools
