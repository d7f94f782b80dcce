// A whole call script in two passes: every line checked first, then the steps read again one at
// a time as the run takes them.
#include "tools/output/file_output.h"
#include "tools/script/script.h"

namespace wd::tools {

// --- Whole scripts ---

ScriptSummary Check(ScriptText& text, const std::function<void(const ScriptError&)>& onError) {
  ScriptSummary s;
  s.file = text.Name();
  ScriptError error;
  if (!text.Rewind(error)) {
    ++s.errors;
    onError(error);
    return s;
  }
  LineReader reader;
  Step step;
  std::string reason;
  std::string_view line;
  int lineNo = 0;
  for (;;) {
    // False means either the end or a failed read, and only a filled reason tells them apart. A
    // failed read ends the check, while a line that does not parse is counted and the loop goes
    // on, so one pass reports them all.
    if (!text.NextLine(line, lineNo, error)) {
      if (!error.reason.empty()) {
        ++s.errors;
        onError(error);
      }
      return s;
    }
    switch (reader.Read(line, lineNo, step, reason)) {
      case LineReader::Result::kEmpty:
        break;
      case LineReader::Result::kBad:
        ++s.errors;
        onError({text.Name(), lineNo, reason});
        break;
      case LineReader::Result::kStep:
        ++s.steps;
        if (std::holds_alternative<Call>(step.action)) ++s.calls;
        if (const auto* d = std::get_if<DumpDirective>(&step.action)) {
          s.usesTrace = s.usesTrace || d->kind == DumpKind::Trace;
          if (s.stdoutLine == 0 && IsStandardOutput(std::string(d->path))) s.stdoutLine = lineNo;
        }
        if (const auto* p = std::get_if<PngDirective>(&step.action))
          if (s.stdoutLine == 0 && IsStandardOutput(std::string(p->path))) s.stdoutLine = lineNo;
        if (const auto* m = std::get_if<MachineDirective>(&step.action))
          s.machine = Overlay(s.machine, m->settings);
        break;
    }
  }
}

std::unique_ptr<ScriptText> OpenChecked(const std::string& path, ScriptSummary& summary,
                                        const std::function<void(const ScriptError&)>& onError) {
  ScriptError openError;
  std::unique_ptr<ScriptText> text = ScriptText::Open(path, openError);
  if (!text) {
    summary = {};
    summary.file = openError.file;
    summary.errors = 1;
    onError(openError);
    return nullptr;
  }
  summary = Check(*text, onError);
  // One bad line is enough to drop the text, which closes its file; `summary` stays filled for the
  // caller.
  if (!summary.ok()) return nullptr;
  return text;
}

StepReader::StepReader(ScriptText& text, bool skipBadLines)
    : text_(text), skipBadLines_(skipBadLines) {
  // A constructor has no result to return, so a failed rewind waits in `error_` and the first
  // Next() gives nullptr. Error() goes by the reason, hence one is supplied if it is empty.
  if (!text_.Rewind(error_) && error_.reason.empty()) error_.reason = "cannot read it again";
}

// Reads ahead into the same `step_`, so a step got earlier from Next() is overwritten here.
const Step* StepReader::Peek() {
  if (!peeked_) {
    peekedStep_ = Next();
    // Set only after Next() has run, which would otherwise hand back the old pointer. The flag
    // also lets a peeked nullptr count as an answer.
    peeked_ = true;
  }
  return peekedStep_;
}

const Step* StepReader::Next() {
  if (peeked_) {
    peeked_ = false;
    return peekedStep_;
  }
  // An error is final: later calls read no further.
  if (Error() != nullptr) return nullptr;
  std::string reason;
  std::string_view line;
  int lineNo = 0;
  for (;;) {
    ScriptError error;
    if (!text_.NextLine(line, lineNo, error)) {
      if (!error.reason.empty()) error_ = std::move(error);
      return nullptr;
    }
    switch (reader_.Read(line, lineNo, step_, reason)) {
      case LineReader::Result::kEmpty:
        continue;
      case LineReader::Result::kBad:
        if (skipBadLines_) continue;
        error_ = {text_.Name(), lineNo,
                  "the script changed since it was checked: " + reason + "; nothing was written"};
        return nullptr;
      case LineReader::Result::kStep:
        return &step_;
    }
  }
}

ReadResult ParseScript(std::string_view text, const std::string& file) {
  ReadResult r;
  const std::unique_ptr<ScriptText> t = ScriptText::FromMemory(text, file);
  r.script = Check(*t, [&](const ScriptError& e) { r.errors.push_back(e); });
  return r;
}

ReadResult ReadScriptFile(const std::string& path) {
  ReadResult r;
  // The returned text is dropped at once; only the summary and the copied errors are kept.
  OpenChecked(path, r.script, [&](const ScriptError& e) { r.errors.push_back(e); });
  return r;
}

}  // namespace wd::tools
