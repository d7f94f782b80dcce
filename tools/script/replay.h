// Runs the steps of a call script on a stand-in PC through the host harness, one step at a
// time: each call as the host would make it, with its strings, lists and out-arguments placed
// in host memory, and each directive (handshake, snapshot, dump) at its place in the script.
//
// The replayer keeps nothing of a step once the next has begun: the adapter's port-write log,
// the DOS and BIOS call logs and the DOS console hold the last step's alone, and a trace for
// `.dump trace` is kept on disk. Memory stays the same however long the script runs.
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
#include "tools/machine/machine_settings.h"
#include "tools/output/file_output.h"
#include "tools/output/picture.h"
#include "tools/script/script.h"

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
  // The machine the PC is built as: the script's `.machine` lines (ScriptSummary::machine) and
  // over them the command line's flags.
  MachineSettings machine;
  // Record the adapter's port writes. The replayer keeps the writes of a script's calls for
  // `.dump trace` only when `keepTrace` is set (the command line sets it when the script has a
  // trace dump); each step's own writes are in the adapter's log until the next step begins.
  bool trace = false;
  bool keepTrace = false;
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
  bool autoHandshake = false;         // the default handshake ran just before this step
  std::optional<uint16_t> handshake;  // result of a `.handshake` step
  bool isCall = false;
  int slot = -1;                                         // the entry called
  host::ResultKind resultKind = host::ResultKind::None;  // the entry's result kind, for a call
  host::CallResult result{};
  std::vector<OutValue> outs;
  machine::AdapterCounters cost{};   // adapter work done by the step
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
  // `file` names the script in messages. Directives write their files to `output`, which must
  // outlive the replayer.
  Replayer(std::string file, OutputSink& output, const ReplayOptions& options = {});
  ~Replayer();
  Replayer(const Replayer&) = delete;
  Replayer& operator=(const Replayer&) = delete;

  // Runs one step, before a script's first call the automatic handshake too. Throws
  // ReplayError naming the step's line when the step cannot run, whatever the cause.
  void Run(const Step& step, StepOutcome& o);
  StepOutcome Run(const Step& step) {
    StepOutcome o;
    Run(step, o);
    return o;
  }
  // Runs the automatic handshake now, when `next` is a call and no handshake has run, so that
  // a tracer can show it apart from that call. Returns its result if it ran.
  std::optional<uint16_t> RunPendingHandshake(const Step& next);

  // Empties the logs that hold one step's doings: the adapter's port writes, the DOS and BIOS
  // calls and the DOS console. Run does this first; a caller that compares the logs across a
  // step does it before it looks.
  void ClearStepLogs();

  machine::Pc& pc() { return *pc_; }
  const machine::Pc& pc() const { return *pc_; }
  host::Harness& host() { return *host_; }
  bool HandshakeDone() const { return handshakeDone_; }
  const std::string& file() const { return file_; }

 private:
  ScriptError ErrorAt(const Step& step, std::string reason) const {
    return {file_, step.line, std::move(reason)};
  }
  void RunStep(const Step& step, StepOutcome& o);
  void RunCall(const Step& step, const Call& call, StepOutcome& o);
  uint16_t RunHandshake(const Step& step, uint16_t magic);
  void RunDump(const Step& step, const DumpDirective& d);
  void KeepTrace(const Step& step);
  std::vector<uint8_t> CaptureBufferBytes(const Step& step);

  std::string file_;
  OutputSink& output_;
  std::unique_ptr<machine::Pc> pc_;
  std::unique_ptr<host::Harness> host_;
  int zoom_ = 1;
  CallWatcher* watcher_ = nullptr;
  bool handshakeDone_ = false;
  // The trace `.dump trace` writes, kept in an unnamed temporary file.
  int traceFd_ = -1;
  std::string traceText_;
  // The last PNG a .png line made and the display memory it shows: .png lines over a screen
  // that has not changed since encode it once.
  struct LastPng {
    bool valid = false;
    PictureRows rows = PictureRows::Screen;
    std::vector<uint32_t> memory;
    std::vector<uint8_t> bytes;
  } lastPng_;
};

// Runs every step `steps` reads on `replayer`, handing each step and its outcome to `each`.
// Throws ReplayError, also when a line no longer reads.
void RunSteps(StepReader& steps, Replayer& replayer,
              const std::function<void(const Step&, const StepOutcome&)>& each = {});

}  // namespace wd::tools
