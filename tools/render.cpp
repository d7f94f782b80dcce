/*
 * Turns a replayed call script into picture files and an exit status. RunRender reads the script
 * and the expected picture first, then lets a Replayer run the steps while a callback prints
 * results, adds up costs and stages a frame after each call. The final screen is staged and
 * compared once the replay ends. Commit is the last step that can fail on a file, so bad input, a
 * failed step or a warning under --werror returns before it.
 */
#include "tools/render.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <variant>

#include "host/harness.h"
#include "tools/file_output.h"
#include "tools/picture.h"
#include "tools/png_writer.h"
#include "tools/render_stats.h"
#include "tools/replay.h"
#include "tools/script.h"
#include "tools/warnings.h"

namespace wd::tools {
namespace {

// Directives do not count, because a frame is made for calls only.
size_t CallCount(const Script& script) {
  return static_cast<size_t>(
      std::count_if(script.steps.begin(), script.steps.end(),
                    [](const Step& s) { return std::holds_alternative<Call>(s.action); }));
}

// frame-0001.png, with as many digits as the last frame needs (at least four), so that the
// names sort in call order.
std::string FramePath(const std::string& dir, size_t n, size_t last) {
  // The width comes from the last frame, not from this one: with last = 12345 and n = 7 the name
  // is frame-00007.png, while last = 20 gives frame-0007.png. The 32-byte buffer holds even a
  // 20-digit number.
  const int digits = std::max<int>(4, static_cast<int>(std::to_string(last).size()));
  char name[32];
  std::snprintf(name, sizeof name, "frame-%0*zu.png", digits, n);
  return (std::filesystem::path(dir) / name).string();
}

}  // namespace

int RunRender(const RenderOptions& options, std::ostream& out, std::ostream& err) {
  ReadResult read = ReadScriptFile(options.script);
  if (!read.ok()) {
    for (const ScriptError& e : read.errors) err << e.Message() << '\n';
    return kExitBadInput;
  }
  // Read before the replay, so an unreadable picture ends the run before any step has run.
  Image expected;
  if (!options.expect.empty()) {
    try {
      expected = ReadPngImage(options.expect);
    } catch (const PictureReadError& e) {
      err << "wd1024 render: --expect " << e.what() << '\n';
      return kExitBadInput;
    }
  }
  std::string mismatch;  // why the screen is not the expected picture
  Warnings warnings(options.script, err);
  bool directiveFiles = false;  // a .png or .dump writes a file
  // Declared outside the try block because it must outlive the replayer, which keeps a reference
  // to it, and because Commit comes after the replay.
  StagedOutput files;
  try {
    ReplayOptions replayOptions;
    replayOptions.pc = options.pc;
    replayOptions.driver = options.driver;
    replayOptions.machine = options.machine;
    replayOptions.zoom = options.zoom;
    replayOptions.watcher = &warnings;
    // Must come before the std::move below, which hands the steps to the replayer.
    const size_t calls = CallCount(read.script);
    size_t frame = 0;
    EntryStats stats;
    Replayer replayer(std::move(read.script), files, replayOptions);
    replayer.RunAll([&](const StepOutcome& o) {
      if (!options.quiet) PrintOutcome(o, out);
      // Looked up by o.index, since the replayer's own position has already moved on to the next
      // step.
      const Action& action = replayer.StepAt(o.index).action;
      directiveFiles |= std::holds_alternative<PngDirective>(action) ||
                        std::holds_alternative<DumpDirective>(action);
      const auto* call = std::get_if<Call>(&action);
      if (!call) return;
      stats.Add(call->slot, o.cost);
      if (!options.framesDir.empty())
        files.Write(FramePath(options.framesDir, ++frame, calls),
                    EncodePicturePng(replayer.pc().adapter, PictureRows::Screen, options.zoom));
    });
    if (!options.output.empty())
      files.Write(options.output,
                  EncodePicturePng(replayer.pc().adapter, PictureRows::Screen, options.zoom));
    // A difference is only noted here. It is reported after Commit, so the files are still written
    // and can be looked at when the run returns kExitDiffers.
    if (!options.expect.empty()) {
      const Image screen = PictureImage(replayer.pc().adapter, PictureRows::Screen, options.zoom);
      const PictureDifference d = ComparePictures(screen, expected);
      if (!d.Equal())
        mismatch =
            "the screen and " + options.expect + " " + DescribeDifference(d, screen, expected);
    }
    if (options.stats) out << stats.Table();
  } catch (const ReplayError& e) {
    // Flushing first puts the results of the steps that did run ahead of the error message.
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
  if (options.output.empty() && options.framesDir.empty() && !directiveFiles)
    warnings.Tell(WarningKind::Output, "wd1024 render",
                  "nothing is written: give -o OUT.png, or put a .png line in the script");
  warnings.Finish("wd1024 render");
  // Stands after the last warning is told and before Commit, so no staged file is put in place.
  if (options.werror && warnings.Count() > 0) {
    out.flush();
    err << "wd1024 render: --werror: " << warnings.Count()
        << (warnings.Count() == 1 ? " warning" : " warnings") << ", so nothing is written\n";
    return kExitBadInput;
  }
  try {
    if (!options.framesDir.empty()) {
      std::error_code ec;
      // The error_code form reports failure without throwing a filesystem_error, which the handler
      // below would not catch.
      std::filesystem::create_directories(options.framesDir, ec);
      if (ec) throw OutputError(options.framesDir + ": cannot make the folder: " + ec.message());
    }
    files.Commit();
  } catch (const OutputError& e) {
    out.flush();
    err << e.what() << '\n';
    return kExitOutputFailed;
  }
  out.flush();
  if (!mismatch.empty()) {
    err << "wd1024 render: " << mismatch << '\n';
    return kExitDiffers;
  }
  return kExitOk;
}

}  // namespace wd::tools
