/*
 * Replays a call script step by step for the viewer and words the outcome as status lines. Load
 * checks the script and builds a replayer, a warnings collector and a step reader; RunOne takes
 * one step from the reader, runs it and records the result, and the stepping methods are loops
 * around it with different ends. The replayer only runs forward, so going back means loading again
 * and replaying from the start. A failed step stays recorded and blocks further steps until a load
 * succeeds.
 */
#include "tools/view/view_session.h"

#include <algorithm>
#include <variant>

#include "host/harness.h"

namespace wd::tools {
namespace {

// The count picks the word: 1 gives "1 call", 0 and 5 give "0 calls" and "5 calls".
std::string Plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Does not throw for a script that fails its checks: the errors land in errors_, and the caller
// has to test ok() before stepping. With no warnings stream, warnings go to a buffer of the
// session's own.
ViewSession::ViewSession(std::string scriptPath, const machine::PcConfig& pc,
                         const MachineSettings& machine, host::DriverKind driver,
                         std::ostream* warnings, bool allWarnings)
    : path_(std::move(scriptPath)),
      pcConfig_(pc),
      machine_(machine),
      driver_(driver),
      warningsOut_(warnings ? warnings : &warningsKept_),
      allWarnings_(allWarnings) {
  Load(errors_);
}

// Builds the new text, warnings and replayer in locals and swaps them in only once the replayer
// stands, so a failed reload leaves the old ones in place to go on with. `errors` is written only
// on failure.
bool ViewSession::Load(std::vector<ScriptError>& errors) {
  std::vector<ScriptError> found;
  ScriptSummary summary;
  std::unique_ptr<ScriptText> text =
      OpenChecked(path_, summary, [&](const ScriptError& e) { found.push_back(e); });
  if (!text) {
    errors = std::move(found);
    return false;
  }
  callCount_ = summary.calls;
  ReplayOptions options;
  options.pc = pcConfig_;
  options.driver = driver_;
  // The script's `.machine` lines, and over them the command line's flags.
  options.machine = Overlay(summary.machine, machine_);
  // A fresh run tells its warnings afresh; the old replayer, which watches the old warnings, goes
  // first.
  auto warnings = std::make_unique<Warnings>(text->Name(), *warningsOut_, allWarnings_);
  options.watcher = warnings.get();
  std::unique_ptr<Replayer> replayer;
  try {
    replayer = std::make_unique<Replayer>(text->Name(), discard_, options);
  } catch (const host::HostError& e) {
    // The stand-in PC could not take the host and the driver (no driver image, say): the
    // script's error, as render and trace tell it.
    errors = {ScriptError{text->Name(), 0, e.what()}};
    return false;
  } catch (const OutputError& e) {
    errors = {ScriptError{text->Name(), 0, e.what()}};
    return false;
  }
  // The order matters: the reader goes before the text it reads, and the old replayer is destroyed
  // before the warnings it watches.
  steps_.reset();  // reads the old text
  replayer_ = std::move(replayer);
  warnings_ = std::move(warnings);
  text_ = std::move(text);
  steps_ = std::make_unique<StepReader>(*text_);
  callsRun_ = 0;
  lastCall_.reset();
  lastCallTitle_.clear();
  stop_.clear();
  failure_.clear();
  notice_.clear();
  return true;
}

// The replayer is tested first because steps_ is null until a load has succeeded.
bool ViewSession::Done() const { return replayer_ == nullptr || steps_->Peek() == nullptr; }

// Returns false at the end of the script, on a failed step and on every call after a failure. A
// call that fails leaves wasCall false and is not counted in callsRun_.
bool ViewSession::RunOne(bool& wasCall, bool& wasStop) {
  wasCall = wasStop = false;
  if (Failed() || replayer_ == nullptr) return false;
  const Step* step = steps_->Next();
  if (step == nullptr) {
    // A null step means either the end or a reading error; only the reader's Error() tells them
    // apart.
    if (const ScriptError* e = steps_->Error()) failure_ = e->Message();
    return false;
  }
  const std::string title = "line " + std::to_string(step->line) + ": " + std::string(step->text);
  try {
    StepOutcome o = replayer_->Run(*step);
    if (std::holds_alternative<Call>(step->action)) {
      wasCall = true;
      ++callsRun_;
      lastCall_ = std::move(o);
      lastCallTitle_ = title;
    } else if (std::holds_alternative<PngDirective>(step->action) ||
               std::holds_alternative<PauseDirective>(step->action)) {
      wasStop = true;
      stop_ = "stopped after " + title;
    }
    return true;
  } catch (const ReplayError& e) {
    failure_ = e.what();
  } catch (const OutputError& e) {
    failure_ = e.what();
  }
  return false;
}

// Runs the steps before the next call as well as the call itself; steps after it wait for the next
// move.
void ViewSession::StepCall() {
  if (!ok()) return;
  stop_.clear();
  notice_.clear();
  bool wasCall = false, wasStop = false;
  while (RunOne(wasCall, wasStop) && !wasCall) {
  }
  // A .png or .pause passed on the way is no stop for a single step.
  stop_.clear();
}

void ViewSession::RunToStop() {
  if (!ok()) return;
  stop_.clear();
  notice_.clear();
  bool wasCall = false, wasStop = false;
  while (RunOne(wasCall, wasStop) && !wasStop) {
  }
}

void ViewSession::StepCalls(size_t n) {
  if (!ok()) return;
  notice_.clear();
  for (size_t i = 0; i < n && !Done() && !Failed(); ++i) StepCall();
}

// At call 25, going to 15 reloads, which sets callsRun_ to 0, then steps 15 calls. The subtraction
// below therefore cannot wrap.
void ViewSession::GoToCall(size_t n) {
  if (!ok()) return;
  if (n < callsRun_) {
    std::vector<ScriptError> errors;
    if (!Load(errors)) {
      notice_ = "cannot go back: " + errors.front().Message();
      // Returning here keeps the notice, which StepCalls would clear.
      return;
    }
  }
  StepCalls(n - callsRun_);
  // Needed when n equals callsRun_: no step runs then, so an old stop message would linger.
  stop_.clear();
}

void ViewSession::RunToEnd() {
  if (!ok()) return;
  notice_.clear();
  bool wasCall = false, wasStop = false;
  while (RunOne(wasCall, wasStop)) {
  }
  stop_.clear();
}

void ViewSession::Restart() {
  std::vector<ScriptError> errors;
  if (!Load(errors)) {
    notice_ = "cannot restart: " + errors.front().Message();
    if (errors.size() > 1) notice_ += " (and " + std::to_string(errors.size() - 1) + " more)";
    return;
  }
  errors_.clear();
}

std::string ViewSession::NewestWarning() const {
  if (!warnings_ || !warnings_->Newest()) return "";
  return warnings_->Message(*warnings_->Newest());
}

void ViewSession::FinishWarnings() {
  if (warnings_) warnings_->Finish("wd1024 view");
}

std::vector<std::string> ViewSession::StatusLines() const {
  std::vector<std::string> lines;
  if (!ok()) {
    for (const ScriptError& e : errors_) lines.push_back(e.Message());
    return lines;
  }
  if (lastCall_) {
    std::string first = lastCallTitle_;
    for (const std::string& p : lastCall_->printed) {
      const size_t arrow = p.find(" -> ");
      // "F -> 3" is cut to "-> 3", since the title already shows the call.
      first += "   " + (arrow == std::string::npos ? p : p.substr(arrow + 1));
    }
    lines.push_back(first);
    const machine::AdapterCounters& c = lastCall_->cost;
    std::string cost = "cost: " + Plural(c.windowReads, "window read", "window reads") + ", " +
                       Plural(c.windowWrites, "window write", "window writes") + ", " +
                       Plural(c.portWrites, "port write", "port writes");
    if (c.portReads) cost += ", " + Plural(c.portReads, "port read", "port reads");
    lines.push_back(cost);
  } else {
    lines.push_back(text_->Name() + ": " + Plural(callCount_, "call", "calls") + ", none run yet");
    lines.push_back(
        "keys: space step, page down/up 10 calls on/back, home/end to the start/end, enter run "
        "to .png/.pause, r restart, +/- zoom, o off-screen, h help, q quit");
  }
  std::string where = "call " + std::to_string(callsRun_) + " of " + std::to_string(callCount_);
  if (!notice_.empty())
    where += "; " + notice_;
  else if (!failure_.empty())
    where += "; error: " + failure_;
  else if (!stop_.empty())
    where += "; " + stop_;
  else if (Done())
    where += "; end of script";
  // Must stay last: the viewer colours the final session line as an alert after a failure.
  lines.push_back(where);
  return lines;
}

}  // namespace wd::tools
