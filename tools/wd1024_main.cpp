// wd1024: the command line around the driver on the stand-in PC.
//   wd1024 render SCRIPT [-o OUT.png] [--stats] [--frames DIR]
//                                      replays a call script and writes the screen as a PNG
//   wd1024 trace SCRIPT [-o FILE]      the register-level trace of each call
//   wd1024 view SCRIPT                 a window that steps through the script
#include <CLI/CLI.hpp>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "tools/file_output.h"
#include "tools/format_help.h"
#include "tools/render.h"
#include "tools/trace.h"
#include "tools/view.h"

namespace {

using wd::tools::kExitBadInput;

// Adds `render`, whose options land in `options`.
CLI::App* AddRender(CLI::App& app, wd::tools::RenderOptions& options) {
  // CLI11 keeps references to the fields of `options` and fills them during `app.parse`, so the
  // struct must outlive that call; the returned subcommand is owned by `app`, and the pointer is
  // good only as long as `app` lives.
  CLI::App* command =
      app.add_subcommand("render", "Replay a call script and write the screen as a PNG");
  // A missing script makes the parse throw, so the render code does not run without one.
  command->add_option("script", options.script, "The call script; - reads standard input")
      ->required();
  command->add_option("-o,--output", options.output,
                      "The PNG of the screen after the last step; - writes it to standard "
                      "output (and what the calls print to standard error)");
  command->add_flag("--stats", options.stats,
                    "At the end, print a table of each entry's calls and their cost: window "
                    "reads, window writes, port writes and port reads");
  command->add_option("--frames", options.framesDir,
                      "Write a PNG of the screen after each call into this folder, "
                      "frame-0001.png on, for making an animation");
  command->footer("\n" + wd::tools::ScriptFormatHelp());
  return command;
}

CLI::App* AddTrace(CLI::App& app, wd::tools::TraceOptions& options) {
  CLI::App* command = app.add_subcommand(
      "trace", "Replay a call script and print what each call did to the machine");
  command->add_option("script", options.script, "The call script")->required();
  command->add_option("-o,--output", options.output,
                      "Write the trace to this file instead of standard output");
  command->footer(
      "\nOne block a step, headed `== line N: STEP`: the result and out-arguments; the DOS\n"
      "calls (int 21h) and video BIOS calls (int 10h) with their answers; the port writes in\n"
      "order, an index write and its data write on one line with the register's name and\n"
      "what the value means (Map Mask, Function Select, Graphics Mode, PR0A, PR0B, PR1, PR5\n"
      "...), a 16-bit write to an index port as index and value in one; the bank registers\n"
      "written and what the two halves of the window show afterwards; the window's reads and\n"
      "writes, and the display bytes they changed (row range and planes), on the screen and\n"
      "off it. The trace holds nothing that differs between two runs, so the traces of two\n"
      "builds can be compared with diff. The files .png and .dump name are not written.\n\n" +
      wd::tools::ScriptFormatHelp());
  return command;
}

// The zooms `view --zoom` takes, in the order of the viewer's zoom levels.
const std::vector<std::string> kZoomNames = {"0.5", "1", "2", "3", "4"};

// `zoom` receives the text as typed, not a level; `Run` turns it into an index after the parse.
// Like `options`, it is bound by reference and must live until then.
CLI::App* AddView(CLI::App& app, wd::tools::ViewOptions& options, std::string& zoom) {
  CLI::App* command =
      app.add_subcommand("view", "Show the screen in a window and step through a call script");
  command->add_option("script", options.script, "The call script")->required();
  // The check refuses any text not in kZoomNames, so "1.0" fails the parse although it equals "1"
  // as a number, and a zoom that passes has exactly one match in the lookup in `Run`.
  command
      ->add_option("--zoom", zoom,
                   "Start at this zoom (default: the largest up to 1 at which the screen fits)")
      ->check(CLI::IsMember(kZoomNames))
      ->option_text("0.5|1|2|3|4");
  command->add_flag("--offscreen", options.offscreen, "Start with the off-screen rows shown");
  command->add_option("--shot-dir", options.shotDir,
                      "Write a PNG of the window, read back from its surface, when it first "
                      "shows and after each key: shot-0000.png, shot-0001.png, ...");
  command->footer(
      "\nKEYS\n"
      "  space        run the next call (and the directives before it)\n"
      "  enter        run on to the next .png or .pause directive, or to the end\n"
      "  r            read the script again and start over\n"
      "  + / -        zoom in / out (0.5, 1, 2, 3, 4)\n"
      "  o            show or hide the off-screen display memory, rows 768 and beyond\n"
      "  arrows, wheel  scroll; home goes back to the top left\n"
      "  q, escape    quit\n"
      "The status lines show the last call with its result and out-arguments, its cost in\n"
      "window reads, window writes and port writes, and how far the script has run. The\n"
      "window shows display memory as the driver left it, the cursor included. Files that\n"
      ".png and .dump name are not written.\n");
  return command;
}

// Parses the arguments, then hands over to the one subcommand that was named and returns its exit
// status. The option structs are locals here because the parser writes into them and the chosen
// command reads them afterwards.
int Run(int argc, char** argv) {
  CLI::App app{
      "wd1024: the WD90C00 1024x768 16-colour display driver on a stand-in PC.\n"
      "Replays call scripts through the host harness and writes what the screen shows.",
      "wd1024"};
  app.footer("\n" + wd::tools::ScriptFormatHelp());
  // Exactly one subcommand must be named: `wd1024` alone is a parse error and ends in
  // kExitBadInput.
  app.require_subcommand(1);
  wd::tools::RenderOptions renderOptions;
  wd::tools::TraceOptions traceOptions;
  wd::tools::ViewOptions viewOptions;
  std::string zoom;
  CLI::App* render = AddRender(app, renderOptions);
  CLI::App* trace = AddTrace(app, traceOptions);
  CLI::App* view = AddView(app, viewOptions, zoom);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // CallForHelp derives from ParseError, so its handler has to stand first; otherwise `--help`
    // would be answered with kExitBadInput. Here `exit` prints the help and returns 0.
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Called for the message it prints; CLI11's own error number is dropped, so that every bad
    // command line gives the same status.
    app.exit(e);
    return kExitBadInput;
  }
  if (render->parsed()) {
    // Asks the parser whether the option appeared, under either spelling, since an explicit `-o
    // ""` may look the same as no option in the string alone.
    renderOptions.outputGiven = render->count("--output") > 0;
    renderOptions.framesGiven = render->count("--frames") > 0;
    return wd::tools::RunRender(renderOptions, std::cout, std::cerr);
  }
  if (trace->parsed()) return wd::tools::RunTrace(traceOptions, std::cout, std::cerr);
  if (view->parsed()) {
    // The index in kZoomNames is the level: "0.5" gives 0 and "4" gives 4, so reordering the names
    // changes what a zoom means. Without --zoom the string is empty, nothing matches, and
    // zoomLevel keeps its initial value.
    for (size_t i = 0; i < kZoomNames.size(); ++i)
      if (zoom == kZoomNames[i]) viewOptions.zoomLevel = static_cast<int>(i);
    return wd::tools::RunView(viewOptions, std::cerr);
  }
  // Not reached after a successful parse, as require_subcommand has made sure that one of the
  // three was parsed.
  return kExitBadInput;
}

}  // namespace

int main(int argc, char** argv) {
  // Standard output gets a buffer of its own; its write errors are checked before the exit.
  std::ios::sync_with_stdio(false);
  // Runs before any command can start on an output file.
  wd::tools::InstallOutputCleanup();
  int status = 0;
  try {
    status = Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "wd1024: out of memory" << std::endl;
    return wd::tools::kExitOutputFailed;
  }
  // Buffered text may meet its write error only now, for example on a full disk, so the flush has
  // to come before the test. Stream error bits stay set, so the test also finds a write that
  // failed earlier in the run.
  std::cout.flush();
  std::cerr.flush();
  if (!std::cout || !std::cerr) {
    if (std::cerr) std::cerr << "wd1024: cannot write to standard output" << std::endl;
    // A failure the command already reported keeps its own status; only a 0 is replaced by
    // kExitOutputFailed.
    return status == 0 ? wd::tools::kExitOutputFailed : status;
  }
  return status;
}
