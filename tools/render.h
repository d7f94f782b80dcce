// `wd1024 render`: reads a call script, replays it and writes the screen as a PNG.
#pragma once

#include <ostream>
#include <string>

#include "host/cpu_runner.h"
#include "machine/pc.h"
#include "tools/machine_settings.h"

namespace wd::tools {

// Exit statuses of the command line.
inline constexpr int kExitOk = 0;
inline constexpr int kExitOutputFailed = 1;  // a file could not be written
inline constexpr int kExitBadInput = 2;      // a bad script or command line
inline constexpr int kExitDiffers = 1;       // the screen is not the --expect picture

struct RenderOptions {
  std::string script;
  std::string output;  // the final screen as a PNG; empty for none
  bool stats = false;  // print a table of each entry's calls and costs at the end
  // A folder for a PNG of the screen after each call, frame-0001.png on; empty for none.
  std::string framesDir;
  // Each pixel of every PNG as a zoom x zoom block, 1 to kMaxZoom.
  int zoom = 1;
  // A PNG the final screen (at the zoom) must equal; empty for none.
  std::string expect;
  bool quiet = false;   // print no results and out-arguments
  bool werror = false;  // a warning ends the run with exit status 2, and nothing is written
  machine::PcConfig pc;
  host::DriverKind driver = host::DriverKind::kNative;
  MachineSettings machine;  // the machine flags, over the script's `.machine` lines
};

// Replays the script, printing results and out-arguments to `out`, and warnings and errors to
// `err`.
// Every file (directive outputs, frames and `output`) is written only when the whole script
// ran; after an error none is. Returns the exit status.
int RunRender(const RenderOptions& options, std::ostream& out, std::ostream& err);

}  // namespace wd::tools
