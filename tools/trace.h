// `wd1024 trace`: replays a call script and writes, for each step, what it did to the machine:
// its result, the DOS and BIOS calls it made with their answers, its register writes in order
// and decoded, the bank registers it moved, and a summary of its window accesses and of the
// display memory they changed. Plain text, one block a step, with nothing in it that differs
// between two runs of the same build, so two builds' traces can be compared with diff.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/cpu_runner.h"
#include "machine/pc.h"
#include "tools/machine_settings.h"
#include "tools/replay.h"
#include "tools/trace_registers.h"

namespace wd::tools {

struct TraceOptions {
  std::string script;
  std::string output;   // the trace file; empty for standard output
  bool werror = false;  // a warning ends the run with exit status 2
  machine::PcConfig pc;
  host::DriverKind driver = host::DriverKind::kNative;
  MachineSettings machine;  // the machine flags, over the script's `.machine` lines
};

// Replays the script and writes its trace to `output` (or `out`). A bad script or a step that
// fails prints `FILE:LINE: reason` on `err`; the trace is then not written. Returns the exit
// status. Directives' own files (.png, .dump) are not written by the trace.
int RunTrace(const TraceOptions& options, std::ostream& out, std::ostream& err);

// What changed between two images of display memory (one 32-bit cell of four plane bytes per
// byte address): a line for the visible rows and one for the off-screen rows, each with the
// number of byte addresses changed, their rows and address range and the planes concerned.
// No line for a part that did not change.
std::vector<std::string> MemoryChangeLines(const std::vector<uint32_t>& before,
                                           const std::vector<uint32_t>& after);

// Runs a replayer one step at a time and describes each step. Turns the port-write trace on.
class StepTracer {
 public:
  explicit StepTracer(Replayer& replayer);

  // Runs the next step, and before a script's first call the automatic handshake in a block
  // of its own, and returns the text of the block(s). Throws what Replayer::RunNext throws.
  std::string RunNext();
  // The first lines of a trace: what was traced.
  std::string Header() const;

 private:
  // The machine as it was before a step, to tell what the step changed.
  struct Mark {
    size_t dosCalls = 0;
    size_t biosCalls = 0;
    size_t portWrites = 0;
    size_t console = 0;
    machine::AdapterCounters counters;
    std::vector<uint32_t> memory;
    uint8_t pr0a = 0;
    uint8_t pr0b = 0;
    uint32_t lowerWindow = 0;  // display byte at window offsets 0000h and 8000h
    uint32_t upperWindow = 0;
  };
  Mark TakeMark() const;
  // The block of one step: `title`, then `printed` (results and out-arguments), then what the
  // machine shows changed since `mark`.
  std::string Describe(const std::string& title, const std::vector<std::string>& printed,
                       const Mark& mark);

  Replayer& replayer_;
  RegisterDecoder decoder_;
};

}  // namespace wd::tools
