// What the viewer shows and how its keys move through a script, apart from any window: a
// replayer stepped call by call or run on to the next stop, and the status lines that tell the
// last call, its result and its cost. The window code only draws the adapter and these lines.
#pragma once

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "machine/pc.h"
#include "tools/help/warnings.h"
#include "tools/output/file_output.h"
#include "tools/script/replay.h"
#include "tools/script/script.h"

namespace wd::tools {

class ViewSession {
 public:
  // Reads the script. Check ok() before using the session; errors() tells what was wrong.
  // Warnings are told on `warnings` as render tells them (every one with `allWarnings`), once
  // each run: a restart tells them again; with no stream they are kept for the status only.
  explicit ViewSession(std::string scriptPath, const machine::PcConfig& pc = {},
                       const MachineSettings& machine = {},
                       host::DriverKind driver = host::DriverKind::kNative,
                       std::ostream* warnings = nullptr, bool allWarnings = false);

  bool ok() const { return replayer_ != nullptr; }
  const std::vector<ScriptError>& errors() const { return errors_; }

  // Space: runs the steps up to and including the next call (directives on the way run too).
  void StepCall();
  // Enter: runs on until a `.png` or `.pause` step has run, or to the end.
  void RunToStop();
  // R: reads the script again and starts over on a fresh PC. If the script no longer reads,
  // the session keeps its place and the status tells why.
  void Restart();
  // Page Down: runs the next `n` calls (fewer at the end of the script).
  void StepCalls(size_t n);
  // Page Up and Home: the point after call `n` of the script (0: before the first). Going back
  // starts over on a fresh PC and runs the calls up to it again; a script that no longer reads
  // keeps the session where it is, as for Restart.
  void GoToCall(size_t n);
  // End: runs every step that is left, past any .png or .pause.
  void RunToEnd();

  bool Done() const;
  bool Failed() const { return !failure_.empty(); }
  // "FILE:LINE: reason" of the step that failed.
  const std::string& Failure() const { return failure_; }
  size_t CallsRun() const { return callsRun_; }
  size_t CallCount() const { return callCount_; }
  const machine::Adapter& adapter() const { return replayer_->pc().adapter; }

  // Three lines: the last call with its result; its cost; where the session stands.
  std::vector<std::string> StatusLines() const;
  // The newest warning of this run as told ("FILE:LINE: warning: ..."), told or a repeat;
  // empty when there is none.
  std::string NewestWarning() const;
  // At the end: the count of the repeats not told, on the warnings stream.
  void FinishWarnings();

 private:
  // Reads the script and starts on a fresh PC; false (and `errors` set) if it does not read.
  bool Load(std::vector<ScriptError>& errors);
  // Runs one step; false when it failed or nothing is left.
  bool RunOne(bool& wasCall, bool& wasStop);

  std::string path_;
  machine::PcConfig pcConfig_;
  MachineSettings machine_;
  host::DriverKind driver_;
  DiscardOutput discard_;
  std::ostream* warningsOut_;
  std::ostringstream warningsKept_;  // where warnings go without a stream
  bool allWarnings_;
  std::unique_ptr<Warnings> warnings_;
  std::unique_ptr<ScriptText> text_;
  std::unique_ptr<StepReader> steps_;
  std::unique_ptr<Replayer> replayer_;
  std::vector<ScriptError> errors_;
  size_t callCount_ = 0;
  size_t callsRun_ = 0;
  std::optional<StepOutcome> lastCall_;
  std::string lastCallTitle_;  // "line N: TEXT" of the last call
  std::string stop_;           // the `.png`/`.pause` step the session stopped after
  std::string failure_;        // the step that failed; stepping stops there
  std::string notice_;         // a restart that could not read the script
};

}  // namespace wd::tools
