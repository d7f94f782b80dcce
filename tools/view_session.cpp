/*
 * Steps a script through a replayer and records what the status lines need. Start sets up a fresh
 * replayer and clears the record, for the constructor and Restart alike. RunOne is the one place
 * that advances the script; StepCall and RunToStop loop over it until it reports a call or a stop.
 * A failure blocks further steps until Start clears it, and StatusLines turns the record into
 * text.
 */
#include "tools/view_session.h"

#include <algorithm>
#include <variant>

#include "host/harness.h"

namespace wd::tools {
namespace {

std::string Plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

ViewSession::ViewSession(std::string scriptPath, const machine::PcConfig& pc,
                         const MachineSettings& machine, host::DriverKind driver)
    : path_(std::move(scriptPath)), pcConfig_(pc), machine_(machine), driver_(driver) {
  ReadResult read = ReadScriptFile(path_);
  if (!read.ok()) {
    // replayer_ stays null on this path, which is what ok() tests.
    errors_ = std::move(read.errors);
    return;
  }
  Start(std::move(read.script));
}

void ViewSession::Start(Script script) {
  // Counted before the script is moved into the replayer below.
  callCount_ = static_cast<size_t>(
      std::count_if(script.steps.begin(), script.steps.end(),
                    [](const Step& s) { return std::holds_alternative<Call>(s.action); }));
  ReplayOptions options;
  options.pc = pcConfig_;
  options.driver = driver_;
  options.machine = machine_;
  // Replaces the old replayer, so a reference from adapter() must not be kept across a restart.
  replayer_ = std::make_unique<Replayer>(std::move(script), discard_, options);
  callsRun_ = 0;
  lastCall_.reset();
  stop_.clear();
  failure_.clear();
  notice_.clear();
}

bool ViewSession::Done() const { return replayer_ == nullptr || replayer_->Done(); }

bool ViewSession::RunOne(bool& wasCall, bool& wasStop) {
  wasCall = wasStop = false;
  if (Done() || Failed()) return false;
  // Fetched before RunNext, because afterwards the position no longer stands for the step that
  // ran.
  const Step& step = replayer_->StepAt(replayer_->Position());
  try {
    StepOutcome o = replayer_->RunNext();
    if (std::holds_alternative<Call>(step.action)) {
      wasCall = true;
      ++callsRun_;
      // Only calls are stored, so directives that follow leave the last call and its cost on the
      // status lines.
      lastCall_ = std::move(o);
    } else if (std::holds_alternative<PngDirective>(step.action) ||
               std::holds_alternative<PauseDirective>(step.action)) {
      wasStop = true;
      stop_ = "stopped after line " + std::to_string(step.line) + ": " + step.text;
    }
    return true;
  } catch (const ReplayError& e) {
    failure_ = e.what();
  } catch (const host::HostError& e) {
    // The file and line are put in front here for a HostError; the other two messages are used as
    // they come.
    failure_ = replayer_->script().file + ":" + std::to_string(step.line) + ": " + e.what();
  } catch (const OutputError& e) {
    failure_ = e.what();
  }
  return false;
}

void ViewSession::StepCall() {
  if (!ok()) return;
  stop_.clear();
  notice_.clear();
  bool wasCall = false, wasStop = false;
  // RunOne resets both flags each time, so the loop ends at a call, a failure or the end of the
  // script.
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
  // The stop step has already run when the loop ends, so the next run goes on from the step after
  // it.
  while (RunOne(wasCall, wasStop) && !wasStop) {
  }
}

void ViewSession::Restart() {
  ReadResult read = ReadScriptFile(path_);
  // The session is touched only once the script has read well. With three errors the notice shows
  // the first and "(and 2 more)".
  if (!read.ok()) {
    notice_ = "cannot restart: " + read.errors.front().Message();
    if (read.errors.size() > 1)
      notice_ += " (and " + std::to_string(read.errors.size() - 1) + " more)";
    return;
  }
  errors_.clear();
  Start(std::move(read.script));
}

std::vector<std::string> ViewSession::StatusLines() const {
  std::vector<std::string> lines;
  if (!ok()) {
    for (const ScriptError& e : errors_) lines.push_back(e.Message());
    return lines;
  }
  if (lastCall_) {
    // The index fits the current script because Start resets lastCall_ whenever it replaces the
    // replayer.
    const Step& step = replayer_->StepAt(lastCall_->index);
    std::string first = "line " + std::to_string(step.line) + ": " + step.text;
    for (const std::string& p : lastCall_->printed) {
      const size_t arrow = p.find(" -> ");
      // Skips only the arrow's leading space: "f -> 3" adds "-> 3", while text without an arrow is
      // added whole.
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
    lines.push_back(replayer_->script().file + ": " + Plural(callCount_, "call", "calls") +
                    ", none run yet");
    lines.push_back(
        "keys: space step, enter run to .png/.pause, r restart, +/- zoom, o off-screen, h help, q "
        "quit");
  }
  std::string where = "call " + std::to_string(callsRun_) + " of " + std::to_string(callCount_);
  // Only one remark is shown, in this order. After a failed restart the notice hides an earlier
  // failure until the next step or run clears it.
  if (!notice_.empty())
    where += "; " + notice_;
  else if (!failure_.empty())
    where += "; error: " + failure_;
  else if (!stop_.empty())
    where += "; " + stop_;
  else if (Done())
    where += "; end of script";
  lines.push_back(where);
  return lines;
}

}  // namespace wd::tools
