#include "tools/render.h"

#include "host/harness.h"
#include "tools/file_output.h"
#include "tools/png_writer.h"
#include "tools/replay.h"
#include "tools/script.h"

namespace wd::tools {

int RunRender(const RenderOptions& options, std::ostream& out, std::ostream& err) {
  ReadResult read = ReadScriptFile(options.script);
  if (!read.ok()) {
    for (const ScriptError& e : read.errors) err << e.Message() << '\n';
    return kExitBadInput;
  }
  StagedOutput files;
  try {
    ReplayOptions replayOptions;
    replayOptions.pc = options.pc;
    Replayer replayer(std::move(read.script), files, replayOptions);
    replayer.RunAll([&](const StepOutcome& o) { PrintOutcome(o, out); });
    if (!options.output.empty())
      files.Write(options.output, EncodeScreenPng(replayer.pc().adapter));
  } catch (const ReplayError& e) {
    out.flush();
    err << e.what() << '\n';
    return kExitBadInput;
  } catch (const OutputError& e) {
    out.flush();
    err << e.what() << '\n';
    return kExitOutputFailed;
  } catch (const host::HostError& e) {
    // The stand-in PC could not even take the host and the driver.
    out.flush();
    err << options.script << ": " << e.what() << '\n';
    return kExitBadInput;
  }
  try {
    files.Commit();
  } catch (const OutputError& e) {
    out.flush();
    err << e.what() << '\n';
    return kExitOutputFailed;
  }
  out.flush();
  return kExitOk;
}

}  // namespace wd::tools
