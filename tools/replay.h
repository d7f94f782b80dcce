// Runs a call script on a stand-in PC through the host harness, one step at a time: each call
// as the host would make it, with its strings, lists and out-arguments placed in host memory,
// and each directive (handshake, snapshot, dump) at its place in the script.
//
// The command line runs a whole script; a step-through viewer or tracer drives RunNext itself
// and looks at the PC between steps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/cpu_runner.h"
#include "host/entry_catalog.h"
#include "host/harness.h"
#include "machine/adapter.h"
#include "machine/pc.h"
#include "tools/file_output.h"
#include "tools/machine_settings.h"
#include "tools/script.h"

namespace wd::tools {

// A step that could not run; the message is "FILE:LINE: reason".
class ReplayError : public std::runtime_error {
 public:
  explicit ReplayError(ScriptError error)
      : std::runtime_error(error.Message()), error_(std::move(error)) {}
  const ScriptError& error() const { return error_; }

 private:
  ScriptError error_;
};

struct StepOutcome;

// Watches each call just before and just after it runs, with the words it is called with: the
// command line's warnings.
class CallWatcher {
 public:
  virtual ~CallWatcher() = default;
  virtual void BeforeCall(const Step& step, const Call& call, std::span<const uint16_t> words) = 0;
  virtual void AfterCall(const Step& step, const Call& call, const StepOutcome& outcome) = 0;
};

struct ReplayOptions {
  machine::PcConfig pc;
  // The driver natively, or the 16-bit image on the x86 processor.
  host::DriverKind driver = host::DriverKind::kNative;
  // The load module to load instead of the driver's default (see host::MakeHarness); it must
  // outlive the replayer's construction.
  const host::LoadModule* image = nullptr;
  // The command line's machine flags, over the script's `.machine` lines.
  MachineSettings machine;
  // Record the adapter's port writes from the start. Always on when the script dumps them.
  bool trace = false;
  // Each pixel of a `.png` picture as a zoom x zoom block.
  int zoom = 1;
  // Told of every call; it must outlive the replayer.
  CallWatcher* watcher = nullptr;
};

// An out-argument as the entry left it.
struct OutValue {
  std::string name;
  host::ArgKind kind = host::ArgKind::OutWord;
  host::FarAddr addr{};
  std::vector<uint8_t> bytes;  // 2, 1 or 6 bytes by kind
  bool segment = false;        // a word the entry declares a segment: printed in hex
};

struct StepOutcome {
  size_t index = 0;                   // the step's place in the script
  bool autoHandshake = false;         // the default handshake ran just before this step
  std::optional<uint16_t> handshake;  // result of a `.handshake` step
  host::ResultKind resultKind = host::ResultKind::None;  // the entry's result kind, for a call
  host::CallResult result{};
  std::vector<OutValue> outs;
  machine::AdapterCounters cost{};  // adapter work done by the step
  size_t traceBegin = 0;            // the step's port writes: Trace()[traceBegin, traceEnd)
  size_t traceEnd = 0;
  std::string console;               // what DOS printed during the step
  std::vector<std::string> printed;  // what the command line prints for the step
};

// A word, byte, far-pointer or CaptureInfo value as the command line prints it: numbers in
// decimal, segments and far pointers in hex (9BFFh, 9BFF:0000).
std::string FormatResult(host::ResultKind kind, const host::CallResult& r);
std::string FormatOut(const OutValue& out);
// Whether an argument of this name holds a segment: the entry declarations name each such
// argument ...Seg (capSeg).
bool IsSegmentName(std::string_view argName);
// Prints a step's DOS output, then its result and out-argument lines.
void PrintOutcome(const StepOutcome& o, std::ostream& out);
// One port write as a line of the trace dump: "out8 3C4 02", "out16 3CE 0F05".
std::string FormatPortWrite(const machine::PortWrite& w);

class Replayer {
 public:
  // Directives write their files to `output`, which must outlive the replayer.
  Replayer(Script script, OutputSink& output, const ReplayOptions& options = {});

  const Script& script() const { return script_; }
  size_t StepCount() const { return script_.steps.size(); }
  size_t Position() const { return next_; }  // index of the next step to run
  bool Done() const { return next_ >= script_.steps.size(); }
  const Step& StepAt(size_t i) const { return script_.steps.at(i); }

  // Runs the next step. Throws ReplayError when the step cannot run (the replayer then stays
  // before that step) and OutputError when a file cannot be staged.
  StepOutcome RunNext();
  // Runs the automatic handshake now, when the next step is a call and no handshake has run,
  // so that a tracer can show it apart from that call. Returns its result if it ran.
  std::optional<uint16_t> RunPendingHandshake();
  // Runs the remaining steps, handing each outcome to `each`.
  void RunAll(const std::function<void(const StepOutcome&)>& each = {});

  machine::Pc& pc() { return *pc_; }
  const machine::Pc& pc() const { return *pc_; }
  host::Harness& host() { return *host_; }
  bool HandshakeDone() const { return handshakeDone_; }

  // The port-write trace as `.dump trace` writes it, each step's writes after a comment line
  // naming the step.
  std::string TraceText() const;

 private:
  ScriptError ErrorAt(const Step& step, std::string reason) const {
    return {script_.file, step.line, std::move(reason)};
  }
  void RunCall(const Step& step, const Call& call, StepOutcome& o);
  uint16_t RunHandshake(const Step& step, uint16_t magic);
  void RunDump(const Step& step, const DumpDirective& d);
  std::vector<uint8_t> CaptureBufferBytes(const Step& step);

  Script script_;
  OutputSink& output_;
  std::unique_ptr<machine::Pc> pc_;
  std::unique_ptr<host::Harness> host_;
  int zoom_ = 1;
  CallWatcher* watcher_ = nullptr;
  size_t next_ = 0;
  bool handshakeDone_ = false;
  size_t consoleSeen_ = 0;
  // Where each step's port writes begin in the trace: (trace index, step index).
  std::vector<std::pair<size_t, size_t>> traceMarks_;
};

}  // namespace wd::tools
