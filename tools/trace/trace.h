// `wd1024 trace`: replays a call script and writes, for each step, what it did to the machine:
// its result, the DOS and BIOS calls it made with their answers, its register writes in order
// and decoded, the bank registers it moved, and a summary of its window accesses and of the
// display memory they changed. Plain text, one block a step, with nothing in it that differs
// between two runs of the same build, so two builds' traces can be compared with diff; or one
// JSON object a line.
//
// The trace is written as the steps run, and a step costs what it did: its own port writes are
// decoded, and only the display rows it wrote are compared.
#pragma once

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/cpu_runner.h"
#include "machine/pc.h"
#include "tools/machine/machine_settings.h"
#include "tools/script/replay.h"
#include "tools/trace/trace_registers.h"

namespace wd::tools {

// The parts of a step's block, for `--only`.
enum TracePart : unsigned {
  kTracePorts = 1,    // the port writes, decoded
  kTraceBanks = 2,    // the bank registers and the window's mapping
  kTraceDos = 4,      // DOS calls and what DOS printed
  kTraceBios = 8,     // video BIOS calls
  kTraceMemory = 16,  // window accesses and the display bytes they changed
  kTraceAllParts = 31,
};

enum class TraceFormat : uint8_t { kText, kJsonLines };

struct TraceOptions {
  std::string script;
  std::string output;        // the trace file; empty for standard output
  bool werror = false;       // a warning ends the run with exit status 2
  bool progress = false;     // standard error is a terminal: a progress line once the run is long
  bool allWarnings = false;  // tell every warning, not the first of each entry and reason
  machine::PcConfig pc;
  host::DriverKind driver = host::DriverKind::kNative;
  MachineSettings machine;  // the machine flags, over the script's `.machine` lines
  // What is traced: the steps on lines firstLine-lastLine, of them only the calls of `entries`
  // when it names any (slots), and of each block the parts in `parts`.
  int firstLine = 1;
  int lastLine = INT_MAX;
  std::vector<int> entries;
  unsigned parts = kTraceAllParts;
  TraceFormat format = TraceFormat::kText;
  bool portReads = false;  // list the port reads among the writes
  bool fold = true;        // a register write repeated, or a group of them, as one line
};

// The option texts of the command line. Each returns false with `error` set for a bad text.
// "A-B", "A-", "-B" or "N".
bool ParseLineRange(std::string_view text, int& first, int& last, std::string& error);
// "ports,banks,dos,bios,memory", any of them.
bool ParseTraceParts(std::string_view text, unsigned& parts, std::string& error);
// Entry names, comma-separated; added to `slots`.
bool ParseEntryNames(std::string_view text, std::vector<int>& slots, std::string& error);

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
  explicit StepTracer(Replayer& replayer, const TraceOptions& options = {});

  // Runs `step`, and before a script's first call the automatic handshake in a block of its
  // own, and appends the text of the block(s) the options select to `text`. Throws what
  // Replayer::Run throws; the blocks of the steps before stay in `text`.
  void Run(const Step& step, std::string& text);
  // The first lines of a text trace: what was traced. Empty for JSON lines.
  std::string Header() const;
  // After the last step: why the options selected nothing, when they did ("--lines 5000
  // selects no step: the script's steps are on lines 1-72"); empty when something was traced.
  std::string EmptySelection() const;

  // The display bytes of one part of memory whose planes a step changed.
  struct MemoryChange {
    uint32_t bytes = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t planes = 0;  // plane bytes that differ, as a 32-bit cell mask
  };

 private:
  // The machine as it was before a step, to tell what the step changed.
  struct Mark {
    machine::AdapterCounters counters;
    uint8_t pr0a = 0;
    uint8_t pr0b = 0;
    uint32_t lowerWindow = 0;  // display byte at window offsets 0000h and 8000h
    uint32_t upperWindow = 0;
  };
  // One line of a block's port list: a write, or a read.
  struct PortItem {
    bool read = false;
    WriteRecord write;
    machine::PortRead portRead{};
    std::string readText;  // a read's line, made when it is collected
    uint64_t serial = 0;   // a read's place among the items
    uint64_t key = 0;      // equal for items that read the same
    uint64_t MakeKey() const;
    uint64_t Key() const { return key; }
  };

  // What a step's block tells, collected once and put in words by the text or the JSON form.
  // The port items and the bank values are in items_ and bankValues_.
  struct Block {
    int line = 0;
    const StepOutcome* outcome = nullptr;  // null for the handshake before a script's first call
    uint16_t resident = 0;                 // the handshake's result
    uint64_t portWrites = 0;
    uint64_t portReads = 0;
    bool mappingShown = false;  // the bank registers were written or the window's mapping moved
    uint32_t lowerWindow = 0;   // display byte at window offsets 0000h and 8000h, after
    uint32_t upperWindow = 0;
    uint32_t wasLowerWindow = 0;  // and before
    uint32_t wasUpperWindow = 0;
    bool locked = false;  // PR5 locked after the step
    uint64_t windowReads = 0;
    uint64_t windowWrites = 0;
    MemoryChange visible;
    MemoryChange offscreen;
  };

  Mark TakeMark() const;
  // Whether the options select the step on `line` (the handshake before it when `step` is
  // null); notes what it saw for EmptySelection.
  bool Selected(int line, const Step* step);
  // The block of one step (or, with no outcome, of the handshake before line `line`): what the
  // machine shows changed since `mark`.
  Block Collect(int line, const StepOutcome* outcome, const Mark& mark);
  // Puts a block in words, as the options' format has it.
  void Describe(const Block& b, std::string_view stepText, std::string& text);
  void AppendText(const Block& b, std::string_view stepText, std::string& text);
  void AppendJsonLine(const Block& b, std::string_view stepText, std::string& text);
  static void AppendJsonItem(const PortItem& item, std::string& s);
  // Follows a step that is not shown: the decoder's index registers and the kept memory.
  void Skip();
  // Compares the rows the step wrote with the kept memory and brings that up to date.
  void CompareWritten(MemoryChange& visible, MemoryChange& offscreen);
  // The step's port writes and (when asked for) reads, in order.
  void CollectPorts();
  void AppendPortsText(std::string& text);
  const std::string& WriteText(const WriteRecord& r);
  // A write as a folded line names it: "Map Mask 0Fh planes 0 1 2 3"; made once.
  const std::string& ShortText(const PortItem& item);

  Replayer& replayer_;
  TraceOptions options_;
  RegisterDecoder decoder_;
  std::vector<uint32_t> memory_;  // display memory as the last step left it
  uint64_t windowWritesSeen_ =
      0;  // the adapter's window writes when memory_ was brought up to date
  StepOutcome outcome_;
  std::vector<PortItem> items_;
  std::vector<WriteRecord> records_;
  std::unordered_map<uint64_t, std::string> writeText_;  // a record's line, made once
  std::unordered_map<uint64_t, std::string> shortText_;
  std::vector<uint8_t> bankValues_[2];  // PR0A, PR0B in a step
  // What the options selected, for EmptySelection.
  size_t stepsInLines_ = 0;  // steps (the handshake included) on the lines --lines selects
  size_t blocks_ = 0;        // blocks traced
  unsigned partsShown_ = 0;  // the parts that had something to show in a traced block
  int firstStepLine_ = 0;    // the script's steps' lines, 0 when it has none
  int lastStepLine_ = 0;
};

}  // namespace wd::tools
