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

#include "machine/pc.h"
#include "tools/replay.h"
#include "tools/trace_registers.h"

namespace wd::tools {

struct TraceOptions {
  std::string script;
  std::string output;  // the trace file; empty for standard output
  machine::PcConfig pc;
};

// Replays the script and writes its trace to `output` (or `out`), a step at a time as it runs.
// A bad script prints `FILE:LINE: reason` for each bad line on `err` and traces nothing; a step
// that fails prints its error after the trace of the steps before it, and the file `output`
// is then not written. Returns the exit status. Directives' own files (.png, .dump) are not
// written by the trace.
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

  // Runs `step`, and before a script's first call the automatic handshake in a block of its
  // own, and appends the text of the block(s) to `text`. Throws what Replayer::Run throws;
  // the blocks of the steps before stay in `text`.
  void Run(const Step& step, std::string& text);
  // The first lines of a trace: what was traced.
  std::string Header() const;

 private:
  // The machine as it was before a step, to tell what the step changed.
  struct Mark {
    machine::AdapterCounters counters;
    uint8_t pr0a = 0;
    uint8_t pr0b = 0;
    uint32_t lowerWindow = 0;  // display byte at window offsets 0000h and 8000h
    uint32_t upperWindow = 0;
  };
  Mark TakeMark() const;
  // The block of one step: `title`, then `printed` (results and out-arguments), then what the
  // machine shows changed since `mark`.
  void Describe(const std::string& title, const std::vector<std::string>& printed, const Mark& mark,
                std::string& text);

  Replayer& replayer_;
  RegisterDecoder decoder_;
  std::vector<uint32_t> memory_;  // display memory as the last block left it
  StepOutcome outcome_;
};

}  // namespace wd::tools
