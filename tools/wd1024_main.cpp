// wd1024: the command line around the driver on the stand-in PC.
//   wd1024 render SCRIPT [-o OUT.png]   replays a call script and writes the screen as a PNG
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#include "tools/format_help.h"
#include "tools/render.h"

namespace {

using wd::tools::kExitBadInput;

// Adds `render`, whose options land in `options`.
CLI::App* AddRender(CLI::App& app, wd::tools::RenderOptions& options) {
  CLI::App* command =
      app.add_subcommand("render", "Replay a call script and write the screen as a PNG");
  command->add_option("script", options.script, "The call script")->required();
  command->add_option("-o,--output", options.output, "The PNG of the screen after the last step");
  command->footer("\n" + wd::tools::ScriptFormatHelp());
  return command;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "wd1024: the WD90C00 1024x768 16-colour display driver on a stand-in PC.\n"
      "Replays call scripts through the host harness and writes what the screen shows.",
      "wd1024"};
  app.footer("\n" + wd::tools::ScriptFormatHelp());
  app.require_subcommand(1);
  wd::tools::RenderOptions renderOptions;
  CLI::App* render = AddRender(app, renderOptions);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kExitBadInput;
  }
  if (render->parsed()) return wd::tools::RunRender(renderOptions, std::cout, std::cerr);
  return kExitBadInput;
}
