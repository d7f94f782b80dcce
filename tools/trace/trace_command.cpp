// `wd1024 trace`: runs a checked script step by step and writes each selected step's block, to a
// file (staged, put in place when every step ran) or to standard output as it comes.
#include <chrono>
#include <cstdio>
#include <memory>

#include "host/harness.h"
#include "tools/cli/progress.h"
#include "tools/cli/render.h"
#include "tools/help/warnings.h"
#include "tools/output/file_output.h"
#include "tools/script/error_lines.h"
#include "tools/script/script.h"
#include "tools/trace/trace.h"
#include "tools/trace/trace_words.h"

namespace wd::tools {

using namespace trace_words;

namespace {

// The trace goes out in pieces of about this size, and at least this often.
constexpr size_t kEmitBytes = 64 * 1024;
constexpr auto kEmitInterval = std::chrono::milliseconds(100);

// The trace could not be written to standard output.
struct TraceLost {};

}  // namespace

int RunTrace(const TraceOptions& options, std::ostream& out, std::ostream& rawErr) {
  Progress progress(rawErr, options.progress, "wd1024 trace");
  std::ostream& err = progress.Errors();
  ScriptSummary summary;
  const std::unique_ptr<ScriptText> script = OpenCheckedPrinting(options.script, summary, err);
  if (!script) return kExitBadInput;

  // To a file: staged, and put in place only when every step ran. To standard output: as it
  // comes, so that the first lines are there at once, `| head` ends the run early, and what
  // was traced before a failing step is there.
  StagedOutput file;
  const bool toFile = !options.output.empty();
  std::string text;
  auto lastEmit = std::chrono::steady_clock::now();
  const auto emit = [&](bool force) {
    if (text.empty()) return;
    if (!force && text.size() < kEmitBytes) {
      const auto now = std::chrono::steady_clock::now();
      if (now - lastEmit < kEmitInterval) return;
    }
    if (toFile) {
      file.Append({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    } else {
      progress.Hide();
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      out.flush();
    }
    text.clear();
    lastEmit = std::chrono::steady_clock::now();
    if (!toFile && !out) throw TraceLost{};
  };
  Warnings warnings(script->Name(), err, options.allWarnings);
  try {
    if (toFile) file.Begin(options.output);
    // The trace is about the machine; the files the directives name are not written.
    DiscardOutput discarded;
    ReplayOptions replayOptions;
    replayOptions.pc = options.pc;
    replayOptions.driver = options.driver;
    // The script's `.machine` lines, and over them the command line's flags.
    replayOptions.machine = Overlay(summary.machine, options.machine);
    replayOptions.trace = true;
    replayOptions.watcher = &warnings;
    Replayer replayer(script->Name(), discarded, replayOptions);
    StepTracer tracer(replayer, options);
    text = tracer.Header();
    emit(true);
    StepReader steps(*script);
    size_t count = 0, callsDone = 0;
    progress.SetTotal(summary.calls);
    while (const Step* step = steps.Next()) {
      tracer.Run(*step, text);
      if (std::holds_alternative<Call>(step->action)) progress.Tick(++callsDone);
      // The clock is looked at every few steps only.
      if (text.size() >= kEmitBytes || (++count & 63) == 0) emit(false);
    }
    if (const ScriptError* e = steps.Error()) throw ReplayError(*e);
    emit(true);
    progress.Hide();
    if (const std::string empty = tracer.EmptySelection(); !empty.empty())
      err << "wd1024 trace: " << empty << '\n';
    warnings.Finish("wd1024 trace");
    const int done = options.werror && warnings.Count() > 0 ? kExitBadInput : kExitOk;
    if (toFile) {
      file.Commit(true);
      return done;
    }
    if (!StreamOk(out, "standard output", err)) return kExitOutputFailed;
    return done;
  } catch (const TraceLost&) {
    StreamOk(out, "standard output", err);
    return kExitOutputFailed;
  } catch (const ReplayError& e) {
    if (!toFile) {
      try {
        emit(true);
      } catch (const TraceLost&) {
      }
    }
    err << e.what() << '\n';
    return kExitBadInput;
  } catch (const OutputError& e) {
    err << e.what() << '\n';
    return kExitOutputFailed;
  } catch (const host::HostError& e) {
    err << EscapeForMessage(script->Name()) << ": " << e.what() << '\n';
    return kExitBadInput;
  }
  return StreamOk(out, "standard output", err) ? kExitOk : kExitOutputFailed;
}

}  // namespace wd::tools
