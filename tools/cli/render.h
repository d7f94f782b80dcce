// `wd1024 render`: reads a call script, replays it and writes the screen as a PNG.
#pragma once

#include <ostream>
#include <string>

#include "host/cpu_runner.h"
#include "machine/pc.h"
#include "tools/machine/machine_settings.h"

namespace wd::tools {

// Exit statuses of the command line, one rule for every command: 0 success (or pictures that
// are the same), 1 pictures that differ or an output that could not be written, 2 a usage
// mistake or a bad script.
inline constexpr int kExitOk = 0;
inline constexpr int kExitOutputFailed = 1;  // a file, a stream or the window could not be had
inline constexpr int kExitBadInput = 2;      // a bad script, command line or input picture
inline constexpr int kExitDiffers = 1;       // the screen is not the --expect picture

// The rule as each command's help states it.
inline constexpr const char* kExitStatusHelp =
    "EXIT STATUS\n"
    "  0  success; for compare and --expect, the pictures are the same\n"
    "  1  the pictures differ, or an output (a file, a stream, the window) could not be written\n"
    "  2  a usage mistake, a bad script or a step that failed, a picture that does not read\n";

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
  bool quiet = false;        // print no results and out-arguments
  bool werror = false;       // a warning ends the run with exit status 2, and nothing is written
  bool progress = false;     // standard error is a terminal: a progress line once the run is long
  bool allWarnings = false;  // tell every warning, not the first of each entry and reason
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
