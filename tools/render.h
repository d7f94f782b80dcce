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
inline constexpr int kExitOutputFailed = 1;  // a file or standard output could not be written
inline constexpr int kExitBadInput = 2;      // a bad script or command line
inline constexpr int kExitDiffers = 1;       // the screen is not the --expect picture

struct RenderOptions {
  std::string script;        // "-" for standard input
  std::string output;        // the final screen as a PNG
  bool outputGiven = false;  // -o was given: then an empty `output` is an error, not "none"
  bool stats = false;        // print a table of each entry's calls and costs at the end
  // A folder for a PNG of the screen after each call, frame-0001.png on; empty for none.
  std::string framesDir;
  bool framesGiven = false;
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

// Replays the script, printing results and out-arguments to `out` (to `err` when the PNG goes
// to standard output), and warnings and errors to `err`. Every file (directive outputs, frames and
// `output`) is staged as it is made and put in place only when the whole script ran and every write
// succeeded; after an error none is. Returns the exit status.
int RunRender(const RenderOptions& options, std::ostream& out, std::ostream& err);

// Whether `stream` took everything written to it, after flushing it; when it did not, writes
// "wd1024: cannot write to NAME..." to `err` (if that still works) and returns false.
bool StreamOk(std::ostream& stream, const char* name, std::ostream& err);

}  // namespace wd::tools
