#include "tools/cli/render.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <variant>

#include "host/harness.h"
#include "tools/cli/progress.h"
#include "tools/cli/render_stats.h"
#include "tools/help/warnings.h"
#include "tools/output/file_output.h"
#include "tools/output/picture.h"
#include "tools/output/png_writer.h"
#include "tools/script/error_lines.h"
#include "tools/script/replay.h"
#include "tools/script/script.h"

namespace wd::tools {
namespace {

// frame-0001.png, with as many digits as the last frame needs (at least four), so that the
// names sort in call order.
std::string FramePath(const std::string& dir, size_t n, size_t last) {
  const int digits = std::max<int>(4, static_cast<int>(std::to_string(last).size()));
  char name[32];
  std::snprintf(name, sizeof name, "frame-%0*zu.png", digits, n);
  return (std::filesystem::path(dir) / name).string();
}

// Whether `name` is one FramePath makes.
bool IsFrameName(std::string_view name) {
  if (!name.starts_with("frame-") || !name.ends_with(".png")) return false;
  const std::string_view digits = name.substr(6, name.size() - 10);
  return digits.size() >= 4 &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A run that writes more files than this is told so.
constexpr size_t kManyFiles = 10000;

// Whether the render writes the PNG of `output`: named, or given on the command line even
// empty (which is refused).
bool WritesOutput(const RenderOptions& options) {
  return options.outputGiven || !options.output.empty();
}

// The checks of the command line's own outputs, before the script is read.
int CheckOutputs(const RenderOptions& options, std::ostream& err) {
  if (WritesOutput(options)) {
    if (options.output.empty()) {
      err << "wd1024 render: -o needs a file name\n";
      return kExitBadInput;
    }
    if (!HasPngExtension(options.output) && !IsSpecialOutput(options.output)) {
      err << EscapeForMessage(options.output)
          << ": a PNG's file name ends in .png (or names a device, a FIFO or -)\n";
      return kExitBadInput;
    }
    try {
      ProbeOutput(options.output);
    } catch (const OutputError& e) {
      err << e.what() << '\n';
      return kExitOutputFailed;
    }
  }
  if (options.framesGiven && options.framesDir.empty()) {
    err << "wd1024 render: --frames needs a folder name\n";
    return kExitBadInput;
  }
  return kExitOk;
}

// What the calls print could not be written.
struct ResultsLost {
  int err;  // why, as the failed write said
};

}  // namespace

bool StreamOk(std::ostream& stream, const char* name, std::ostream& err) {
  errno = 0;
  stream.flush();
  if (stream) return true;
  const int e = errno;
  if (&stream != &err) {
    err << "wd1024: cannot write to " << name << (e ? std::string(": ") + std::strerror(e) : "")
        << '\n';
    err.flush();
  }
  return false;
}

int RunRender(const RenderOptions& options, std::ostream& out, std::ostream& rawErr) {
  Progress progress(rawErr, options.progress, "wd1024 render");
  std::ostream& err = progress.Errors();
  progress.SetOtherOutput(out);
  if (const int status = CheckOutputs(options, err); status != kExitOk) return status;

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

  ScriptSummary summary;
  const std::unique_ptr<ScriptText> text = OpenCheckedPrinting(options.script, summary, err);
  if (!text) return kExitBadInput;
  // With a PNG on standard output (-o -, or a .png or .dump line naming it), what the calls
  // print goes to standard error.
  const bool pngToStdout =
      (WritesOutput(options) && IsStandardOutput(options.output)) || summary.stdoutLine != 0;
  std::ostream& results = pngToStdout ? err : out;
  const char* resultsName = pngToStdout ? "standard error" : "standard output";

  Warnings warnings(text->Name(), err, options.allWarnings);
  bool directiveFiles = false;  // a .png or .dump writes a file
  try {
    StagedOutput files;
    files.SetNotices(err);
    // An existing folder keeps no frame of an earlier, longer run: the set is the run's own.
    if (!options.framesDir.empty()) files.AddFolder(options.framesDir, IsFrameName);
    ReplayOptions replayOptions;
    replayOptions.pc = options.pc;
    replayOptions.keepTrace = summary.UsesTrace();
    replayOptions.driver = options.driver;
    // The script's `.machine` lines, and over them the command line's flags.
    replayOptions.machine = Overlay(summary.machine, options.machine);
    replayOptions.zoom = options.zoom;
    replayOptions.watcher = &warnings;
    size_t frame = 0, callsDone = 0;
    progress.SetTotal(summary.calls);
    EntryStats stats;
    Replayer replayer(text->Name(), files, replayOptions);
    StepReader steps(*text);
    RunSteps(steps, replayer, [&](const Step& step, const StepOutcome& o) {
      if (!options.quiet && (!o.printed.empty() || !o.console.empty())) {
        progress.Hide();
        PrintOutcome(o, results);
      }
      if (!results) throw ResultsLost{errno};
      directiveFiles |= std::holds_alternative<PngDirective>(step.action) ||
                        std::holds_alternative<DumpDirective>(step.action);
      if (!o.isCall) return;
      progress.Tick(++callsDone);
      stats.Add(o.slot, o.cost);
      if (!options.framesDir.empty())
        files.Write(FramePath(options.framesDir, ++frame, summary.calls),
                    EncodePicturePng(replayer.pc().adapter, PictureRows::Screen, options.zoom));
    });
    if (WritesOutput(options))
      files.Write(options.output,
                  EncodePicturePng(replayer.pc().adapter, PictureRows::Screen, options.zoom));
    if (!options.expect.empty()) {
      const Image screen = PictureImage(replayer.pc().adapter, PictureRows::Screen, options.zoom);
      const PictureDifference d = ComparePictures(screen, expected);
      if (!d.Equal())
        mismatch = "the screen and " + EscapeForMessage(options.expect) + " " +
                   DescribeDifference(d, screen, expected);
    }
    progress.Hide();
    if (options.stats) results << stats.Table();
    if (!StreamOk(results, resultsName, err)) return kExitOutputFailed;
    if (files.Count() > kManyFiles)
      warnings.TellRun("output-many", "wd1024 render",
                       "the run writes " + std::to_string(files.Count()) + " files");
    // A comparison with --expect is an output too: its answer is the exit status.
    if (!WritesOutput(options) && options.framesDir.empty() && !directiveFiles &&
        options.expect.empty())
      warnings.TellRun("output-none", "wd1024 render",
                       "nothing is written: give -o OUT.png, or put a .png line in the script");
    warnings.Finish("wd1024 render");
    if (options.werror && warnings.Count() > 0) {
      err << "wd1024 render: --werror: " << warnings.Count()
          << (warnings.Count() == 1 ? " warning" : " warnings") << ", so nothing is written\n";
      return kExitBadInput;
    }
    files.Commit(true);
  } catch (const ResultsLost& lost) {
    if (&results != &err) {
      err << "wd1024: cannot write to " << resultsName
          << (lost.err ? std::string(": ") + std::strerror(lost.err) : "") << '\n';
      err.flush();
    }
    return kExitOutputFailed;
  } catch (const ReplayError& e) {
    results.flush();
    err << e.what() << '\n';
    return kExitBadInput;
  } catch (const OutputError& e) {
    results.flush();
    err << e.what() << '\n';
    return kExitOutputFailed;
  } catch (const host::HostError& e) {
    // The stand-in PC could not even take the host and the driver.
    results.flush();
    err << EscapeForMessage(text->Name()) << ": " << e.what() << '\n';
    return kExitBadInput;
  }
  if (!StreamOk(out, "standard output", err)) return kExitOutputFailed;
  if (!mismatch.empty()) {
    err << "wd1024 render: " << mismatch << '\n';
    return kExitDiffers;
  }
  return kExitOk;
}

}  // namespace wd::tools
