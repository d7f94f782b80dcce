// wd1024: the command line around the driver on the stand-in PC.
//   wd1024 render SCRIPT [-o OUT.png] [--stats] [--frames DIR] [--zoom N] [--expect REF.png]
//                                      replays a call script and writes the screen as a PNG
//   wd1024 trace SCRIPT [-o FILE]      the register-level trace of each call
//   wd1024 view SCRIPT                 a window that steps through the script
//   wd1024 compare A.png B.png [-o DIFF.png]
//                                      whether two pictures are the same, and where not
//   wd1024 planes2png PLANES.BIN -o OUT.png [--offscreen] [--zoom N]
//                                      a dump of the four planes (the DOS loader's) as a PNG
//   wd1024 help [ENTRY]                one entry's arguments, result, effect and an example
#include <iostream>
#include <new>

#include "tools/cli/command_line.h"
#include "tools/cli/render.h"
#include "tools/output/file_output.h"

int main(int argc, char** argv) {
  // Before any file is opened: a staged file given descriptor 1 would be copied into itself.
  if (!wd::tools::ReserveStandardDescriptors()) return wd::tools::kExitOutputFailed;
  // Standard output gets a buffer of its own; its write errors are checked before the exit.
  std::ios::sync_with_stdio(false);
  wd::tools::InstallOutputCleanup();
  int status = 0;
  try {
    status = wd::tools::RunCommandLine(argc, argv, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::cerr << "wd1024: out of memory" << std::endl;
    return wd::tools::kExitOutputFailed;
  }
  if (status == 0 && wd::tools::InterruptHeldBack())
    std::cerr << "wd1024: interrupted once every file was in place: the run is complete"
              << std::endl;
  std::cout.flush();
  std::cerr.flush();
  if (!std::cout || !std::cerr) {
    // A command that failed has told why already.
    if (std::cerr && status == 0)
      std::cerr << "wd1024: cannot write to standard output" << std::endl;
    return status == 0 ? wd::tools::kExitOutputFailed : status;
  }
  return status;
}
