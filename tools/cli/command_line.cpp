/*
 * Turns the argument vector of the wd1024 program into one call of a command's runner and returns
 * an exit status. Each Add function declares a subcommand and binds its options to variables owned
 * by RunCommandLine; the parse fills them and the runners read them afterwards. RunCommandLine
 * first turns away an unknown first word, then builds the parser, parses, and picks the runner by
 * asking which subcommand was parsed. Help topics are looked up and printed from here, while
 * `view` is only checked here and then replaces the process with the viewer program.
 */
#include "tools/cli/command_line.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/image.h"
#include "host/entry_catalog.h"
#include "tools/cli/compare.h"
#include "tools/cli/planes2png.h"
#include "tools/cli/progress.h"
#include "tools/cli/render.h"
#include "tools/help/entry_help.h"
#include "tools/help/format_help.h"
#include "tools/help/near_names.h"
#include "tools/machine/machine_options.h"
#include "tools/output/file_output.h"
#include "tools/output/picture.h"
#include "tools/script/script.h"
#include "tools/trace/trace.h"
#include "tools/view/view.h"
#include "tools/view/view_options.h"

namespace {

using wd::tools::kExitBadInput;

using wd::tools::kExitOutputFailed;

// Adds `render`, whose options land in `options`.
CLI::App* AddRender(CLI::App& app, wd::tools::RenderOptions& options) {
  // CLI11 keeps references to the fields of `options` and writes them during app.parse, so the
  // struct must still exist then; the same holds for the other Add functions. RunCommandLine keeps
  // these structs as locals next to the app.
  CLI::App* command =
      app.add_subcommand("render", "Replay a call script and write the screen as a PNG");
  command->add_option("script", options.script, "The call script; - reads standard input")
      ->required();
  wd::tools::AddDriverOption(*command, options.driver);
  command->add_option("-o,--output", options.output,
                      "The PNG of the screen after the last step; - writes it to standard "
                      "output (and what the calls print to standard error)");
  wd::tools::AddMachineOptions(*command, options.machine);
  command->add_flag("--stats", options.stats,
                    "At the end, print a table of each entry's calls and their cost: window "
                    "reads, window writes, port writes and port reads");
  command->add_option("--frames", options.framesDir,
                      "Write a PNG of the screen after each call into this folder, "
                      "frame-0001.png on, for making an animation");
  // The range includes both ends, and a value outside it fails the parse. The text `N (1-8)` is a
  // fixed string that does not follow kMaxZoom, so a change of that constant has to be repeated
  // here and in planes2png.
  command
      ->add_option("--zoom", options.zoom,
                   "Write every PNG with each pixel as an N x N block (nearest neighbour)")
      ->check(CLI::Range(1, wd::tools::kMaxZoom))
      ->option_text("N (1-8)");
  command->add_flag("-q,--quiet", options.quiet,
                    "Print no results and out-arguments (warnings and errors still show)");
  command->add_flag("--werror", options.werror,
                    "Treat warnings as errors: exit status 2, and no file is written");
  command->add_flag("--all-warnings", options.allWarnings,
                    "Tell every warning; without it each entry's warning for one reason is told "
                    "once, and the repeats are counted at the end");
  command->add_option("--expect", options.expect,
                      "Compare the final screen, at the zoom, with this PNG: exit status 1 and "
                      "where they differ when they are not the same");
  // One side of each + has to be a std::string, because two character pointers cannot be added;
  // hence the conversion here and in the other footers.
  command->footer("\nThe call-script format: wd1024 help script\n\n" +
                  std::string(wd::tools::kExitStatusHelp));
  return command;
}

CLI::App* AddCompare(CLI::App& app, wd::tools::CompareOptions& options) {
  CLI::App* command = app.add_subcommand(
      "compare", "Compare two PNGs pixel by pixel: exit status 0 when they show the same colours");
  command->add_option("a", options.a, "The first PNG")->required();
  command->add_option("b", options.b, "The second PNG")->required();
  command->add_option("-o,--output", options.diff,
                      "Write a picture of the difference: the first PNG dimmed to grey, every "
                      "pixel that differs in red (FF0000)");
  command->footer(
      "\nThe pictures are compared by colour, so a paletted PNG and an RGB PNG of the same\n"
      "picture are equal. One line tells the result: `equal: W x H pixels`, or the number of\n"
      "pixels that differ, the box that holds them and the first of them with both colours;\n"
      "on standard error when the difference picture goes to standard output (-o -). Two\n"
      "pictures of different sizes have no difference picture: -o writes nothing then.\n"
      "Exit status 0 equal, 1 different (in size or in pixels) or the difference picture not\n"
      "written, 2 a PNG that does not read.\n\n" +
      std::string(wd::tools::kExitStatusHelp));
  return command;
}

// Here -o is required, unlike in `render`, where it may be left out and RunCommandLine records
// whether it was given.
CLI::App* AddPlanes2Png(CLI::App& app, wd::tools::Planes2PngOptions& options) {
  CLI::App* command = app.add_subcommand(
      "planes2png", "Turn a dump of the four planes (the DOS loader's PLANES.BIN) into a PNG");
  command->add_option("dump", options.dump, "The plane dump; - reads standard input")->required();
  command->add_option("-o,--output", options.output, "The PNG; - writes it to standard output")
      ->required();
  // The callback runs during the parse and only when the flag is given, so without it options.rows
  // keeps the value its struct starts with.
  command->add_flag_callback(
      "--offscreen", [&options] { options.rows = wd::tools::PictureRows::Offscreen; },
      "Show the rows past 767 (the arrow cursor's save-under and the saved region live there), "
      "as `.png FILE offscreen` does");
  command
      ->add_option("--zoom", options.zoom,
                   "Write the PNG with each pixel as an N x N block (nearest neighbour)")
      ->check(CLI::Range(1, wd::tools::kMaxZoom))
      ->option_text("N (1-8)");
  // With the numbers of this text, a plane of 131072 bytes at 128 bytes a row has 1024 rows, of
  // which 256 lie past row 767. A plane of 96 KB is 98304 bytes, exactly 768 rows, so it holds no
  // off-screen rows.
  command->footer(
      "\nA plane dump holds planes 0, 1, 2 and 3 in turn, each whole: 128 bytes a row (byte\n"
      "128*y + x/8, bit 7 the leftmost pixel), rows 0-767 and then the off-screen rows. The\n"
      "DOS host loader WDHOST.EXE writes PLANES.BIN so, 4 x 131072 bytes; dumps of planes of\n"
      "96 and 256 KB are read too. The PNG is the one `render` writes of the same display\n"
      "memory: rows 0-767 (or the rows past them) in the 16 colours, a pixel's palette index\n"
      "being its four plane bits.\n\n" +
      std::string(wd::tools::kExitStatusHelp));
  return command;
}

// `wd1024 help trace-output`: what a block of the trace holds, in text and as JSON lines.
const std::string kTraceOutputHelp =
    "TRACE OUTPUT\nOne block a step, headed `== line N: STEP`: the result and out-arguments; the "
    "DOS\n"
    "calls (int 21h) and video BIOS calls (int 10h) with their answers; the port writes in\n"
    "order, an index write and its data write on one line with the register's name and\n"
    "what the value means (Map Mask, Function Select, Graphics Mode, PR0A, PR0B, PR1, PR5\n"
    "...), a 16-bit write to an index port as index and value in one; the bank registers\n"
    "written and what the two halves of the window show afterwards; the window's reads and\n"
    "writes, and the display bytes they changed (row range and planes), on the screen and\n"
    "off it. The trace holds nothing that differs between two runs, so the traces of two\n"
    "builds can be compared with diff. The files .png and .dump name are not written.\n"
    "The trace is written as the steps run: `| head` ends the run early, and a step that\n"
    "fails prints its error after the trace of the steps before it (with -o the file is\n"
    "then not written). Each step costs what it did: the display bytes it wrote are\n"
    "compared, not all of display memory.\n\n"
    "JSON LINES (--format jsonl): one object a line, every number a JSON number: line,\n"
    "kind, step, entry, result, out {NAME: value}, dos, console, bios, ports {writes,\n"
    "reads, list [{repeat, group [{name, index, value, granule, ..., writes [{port, width,\n"
    "value}]}]}]}, banks, window, changed, changedOffscreen; the README lists every field.\n";

// The filters, the format and the folding of writes are stored in `options` by callbacks and
// checks while the parse runs; the other options are bound to their fields directly.
CLI::App* AddTrace(CLI::App& app, wd::tools::TraceOptions& options) {
  CLI::App* command = app.add_subcommand(
      "trace", "Replay a call script and print what each call did to the machine");
  command->add_option("script", options.script, "The call script; - reads standard input")
      ->required();
  wd::tools::AddDriverOption(*command, options.driver);
  command->add_option("-o,--output", options.output,
                      "Write the trace to this file instead of standard output");
  // Each filter is read as it is given; a bad one is a usage mistake.
  const auto filter = [command](const char* name, const char* help, auto parse) {
    // The option's own function is empty because the check does the work: `parse` both validates
    // the text and stores the result in `options`. Replacing the check with a plain validator
    // would leave the filter without effect. The closures hold copies of `command` and `parse`, so
    // they stay valid after AddTrace returns; `options` is held by reference.
    return command
        ->add_option_function<std::string>(
            name, [](const std::string&) {}, help)
        ->check([parse](const std::string& text) {
          std::string error;
          // CLI11 reads an empty string from a check as success and any other string as the reason
          // for failure, so the parser's own message reaches the user.
          return parse(text, error) ? std::string() : error;
        });
  };
  filter("--lines",
         "Trace only the steps on these script lines: A-B, A-, -B or N (the steps before still "
         "run)",
         [&options](const std::string& t, std::string& e) {
           return wd::tools::ParseLineRange(t, options.firstLine, options.lastLine, e);
         });
  // CLI11 refuses an option for a single value when it is given twice, so TakeAll is needed for
  // repeats. The check then runs once for each value: `--entry Line --entry DrawArc,Text` calls
  // ParseEntryNames twice, both times with the same options.entries.
  filter("--entry", "Trace only the calls of this entry; NAME,NAME or the option again for more",
         [&options](const std::string& t, std::string& e) {
           return wd::tools::ParseEntryNames(t, options.entries, e);
         })
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  filter("--only",
         "Show only these parts of each block, separated by commas: ports, banks, dos, bios, "
         "memory (the step and its results always)",
         [&options](const std::string& t, std::string& e) {
           return wd::tools::ParseTraceParts(t, options.parts, e);
         });
  command
      ->add_option_function<std::string>(
          "--format",
          [&options](const std::string& f) {
            // IsMember runs before this callback, so a value other than `jsonl` can only be `text`
            // here. A third format needs a new member in that list and a case here; with the list
            // alone changed, it would be taken as text.
            options.format =
                f == "jsonl" ? wd::tools::TraceFormat::kJsonLines : wd::tools::TraceFormat::kText;
          },
          "text (the default) or jsonl: one JSON object a block, a line each (its fields "
          "below)")
      ->check(CLI::IsMember({"text", "jsonl"}));
  command->add_flag("--port-reads", options.portReads,
                    "List the port reads among the writes, each where it was made");
  // A callback flag: CLI11 reads a value given to it (--all-writes=x) as a usage mistake.
  command->add_flag_callback(
      "--all-writes", [&options] { options.fold = false; },
      "List every register write; without it a write or a group of up to four repeated "
      "one after the other is one line ending in its count, as `Map Mask 0Fh planes 0 1 2 3, "
      "Function Select 10h OR  x245`");
  command->add_flag("--werror", options.werror, "Treat warnings as errors: exit status 2");
  command->add_flag("--all-warnings", options.allWarnings,
                    "Tell every warning; without it each entry's warning for one reason is told "
                    "once, and the repeats are counted at the end");
  wd::tools::AddMachineOptions(*command, options.machine);
  command->footer(
      "\nJSON LINES (--format jsonl): one object a line, every number a JSON number: line,\n"
      "kind, step, entry, result, out, dos, console, bios, ports, banks, window, changed,\n"
      "changedOffscreen (each told by wd1024 help trace-output; the format: wd1024 help "
      "script)\n\n" +
      std::string(wd::tools::kExitStatusHelp));
  return command;
}

// `view`: its options are checked here, then wd1024-view, the window program beside this one,
// runs with them.
CLI::App* AddView(CLI::App& app, wd::tools::ViewOptions& options, std::string& zoom) {
  CLI::App* command =
      app.add_subcommand("view", "Show the screen in a window and step through a call script");
  // Parsing serves to turn away bad options before the window program starts. Of the parsed values
  // only the script path is used afterwards, by RunViewer; the viewer gets the words as they were
  // typed and reads them again itself.
  wd::tools::AddViewOptions(*command, options, zoom);
  return command;
}

// Replaces this process by wd1024-view with the arguments after `view`. Returns only when that
// cannot be done, with the exit status; a bad script is told first, as the viewer would.
int RunViewer(int argc, char** argv, const std::string& script, std::ostream& err) {
  std::error_code ec;
  // The link leads to the real executable, so the viewer is found beside it even when wd1024 was
  // started through PATH or a symbolic link. With the program at /opt/wd/wd1024 the path becomes
  // /opt/wd/wd1024-view. If the link cannot be read, the folder part of argv[0] is used instead.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path viewer =
      (ec ? std::filesystem::path(argv[0]) : self).parent_path() / "wd1024-view";
  if (::access(viewer.c_str(), X_OK) != 0) {
    wd::tools::ScriptSummary summary;
    // The script is opened here only when the viewer cannot be run. Its errors come first and give
    // the status for bad input; only a script that passes gets the message about the missing
    // window program.
    if (!wd::tools::OpenChecked(
            script, summary, [&](const wd::tools::ScriptError& e) { err << e.Message() << '\n'; }))
      return kExitBadInput;
    err << "wd1024 view: this wd1024 was built without SDL2, so it has no window: "
        << viewer.string() << " is missing (Debian: libsdl2-dev libsdl2-ttf-dev, then "
        << "`make view`)\n";
    return kExitOutputFailed;
  }
  // execv takes an array of non-const pointers ended by a null pointer, hence the cast and the
  // last push_back. Copying starts at 2 to skip the program name and the word `view`, which counts
  // on `view` being argv[1]: `wd1024 view a.calls` becomes {wd1024-view, a.calls, null}.
  std::vector<char*> args = {const_cast<char*>("wd1024-view")};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(viewer.c_str(), args.data());
  // execv returns only when it fails, so reaching this line is itself the failure and its result
  // needs no test.
  err << "wd1024 view: cannot start " << viewer.string() << ": " << std::strerror(errno) << '\n';
  return kExitOutputFailed;
}

// The commands, for `wd1024 help COMMAND` and for telling a mistyped command.
const std::vector<std::string_view> kCommands = {"render",  "trace",      "view",
                                                 "compare", "planes2png", "help"};

// An entry by its name in any case: `help line` is Line's page (a script spells names exactly).
std::optional<int> FindSlotAnyCase(std::string_view name) {
  const auto lower = [](std::string_view t) {
    std::string l(t);
    // std::tolower is undefined for negative values other than EOF, and a plain char above 7Fh may
    // be negative. The cast keeps the argument within 0 to 255.
    for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return l;
  };
  // Returns the position in the catalog, which EntryHelpPage takes. If two names differed only in
  // case, the one with the lower slot would be found.
  for (int slot = 0; slot < wd::host::kSlotCount; ++slot)
    if (lower(wd::host::kEntryCatalog[slot].name) == lower(name)) return slot;
  return std::nullopt;
}

// `wd1024 help [TOPIC]`: the whole help, the script format, an entry's page, a directive's part
// of the format, the trace's blocks or a command's help.
int RunHelp(CLI::App& app, const std::string& topic, std::ostream& out, std::ostream& err) {
  // The first match wins, in the order fixed topics, entries, directives, commands. Entries match
  // in any case and the others are tried as typed, so an entry spelled like a command would hide
  // that command's help.
  if (topic.empty()) {
    // The whole program's help (app.help() would give the help of the command parsed, help).
    out << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
    return wd::tools::kExitOk;
  }
  if (topic == "script") {
    out << wd::tools::ScriptFormatHelp();
    return wd::tools::kExitOk;
  }
  if (topic == "trace-output") {
    out << kTraceOutputHelp;
    return wd::tools::kExitOk;
  }
  if (topic == "keys") {
    out << wd::tools::ViewKeysHelp();
    return wd::tools::kExitOk;
  }
  // The condition tests whether a slot was found, not its value, so slot 0 gets its page like the
  // others.
  if (const std::optional<int> slot = FindSlotAnyCase(topic)) {
    out << wd::tools::EntryHelpPage(*slot);
    return wd::tools::kExitOk;
  }
  // An empty string from DirectiveHelp stands for no such directive, and the search goes on to the
  // commands.
  if (const std::string part = wd::tools::DirectiveHelp(topic); !part.empty()) {
    out << part;
    return wd::tools::kExitOk;
  }
  // The filter that accepts everything matters: get_subcommands without one returns only the
  // subcommands parsed in this run, which here would be just `help`.
  for (CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (sub->get_name() == topic) {
      out << sub->help();
      return wd::tools::kExitOk;
    }
  }
  // The candidates for the suggestion repeat what the branches above accept. A new fixed topic
  // needs both a branch and a line here, or a near miss of it will not be suggested.
  std::vector<std::string_view> names(kCommands);
  names.push_back("script");
  names.push_back("trace-output");
  names.push_back("keys");
  for (const wd::host::EntryInfo& e : wd::host::kEntryCatalog) names.push_back(e.name);
  const std::vector<std::string_view> directives = wd::tools::DirectiveNames();
  names.insert(names.end(), directives.begin(), directives.end());
  err << "wd1024 help: no entry or command " << wd::tools::QuoteForMessage(topic)
      << wd::tools::DidYouMean(topic, names)
      << "; `wd1024 help script` lists every entry, `wd1024 --help` the help topics\n";
  return wd::tools::kExitBadInput;
}

// A first word that is no command and no option: says so, with the nearest command, before
// CLI11 would answer with its general "a subcommand is required".
bool UnknownCommand(int argc, char** argv, std::ostream& err) {
  if (argc < 2) return false;
  const std::string_view word = argv[1];
  // Words that begin with a dash are left to CLI11, so `wd1024 --help` and `wd1024 --version` get
  // through. So are an empty word and a call without arguments, which end in CLI11's own message.
  if (word.empty() || word.starts_with("-")) return false;
  for (const std::string_view c : kCommands)
    if (word == c) return false;
  err << "wd1024: unknown command " << wd::tools::QuoteForMessage(word);
  // A script name given without a command gets the full command to run instead of a near name:
  // `wd1024 demo.calls` suggests `wd1024 render demo.calls -o OUT.png`.
  if (word.ends_with(".calls")) {
    err << ": to draw a script, run `wd1024 render " << wd::tools::EscapeForMessage(word)
        << " -o OUT.png`\n";
  } else {
    err << wd::tools::DidYouMean(word, kCommands) << "; the commands are render, trace, "
        << "view, compare, planes2png and help (wd1024 --help)\n";
  }
  return true;
}

std::string VersionText() {
  // The driver's own texts, its version with the padding and line end it is drawn with.
  std::string version;
  // Blanks at the start are dropped, a run of blanks shrinks to one, and carriage returns and line
  // feeds vanish. As an example, two blanks, A, three blanks, B and a line end come out as `A B`.
  for (const char c : std::string_view(wd::kVersionText)) {
    if (c == ' ' && (version.empty() || version.back() == ' ')) continue;
    if (c != '\r' && c != '\n') version += c;
  }
  return std::string("wd1024 ") + WD_VERSION + "\ndriver: " + wd::kDescriptionText + " " + version +
         "\n";
}

}  // namespace

namespace wd::tools {

// `out` and `err` are passed on to the help and the runners, and the parser's texts go to them
// through app.exit, so a caller can collect them in streams of its own.
int RunCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err) {
  if (UnknownCommand(argc, argv, err)) return kExitBadInput;
  CLI::App app{
      "wd1024: the WD90C00 1024x768 16-colour display driver on a stand-in PC.\n"
      "Replays call scripts through the host harness and writes what the screen shows.",
      "wd1024"};
  app.footer("\n" + std::string(wd::tools::FirstStepsHelp()) + "\n" +
             std::string(wd::tools::HelpTopicsHelp()) + "\n" +
             std::string(wd::tools::kExitStatusHelp));
  // Exactly one subcommand must be given, so after a parse that succeeds one of the parsed() tests
  // below holds, and their order does not change the result.
  app.require_subcommand(1);
  // A usage mistake names the command it was made in: `wd1024 render: ...`.
  std::string command = "wd1024";
  // Only argv[1] is compared, so a line that starts with an option keeps the plain `wd1024`
  // prefix. The failure message below captures `command` by value, so the prefix has to be
  // complete before that lambda is made.
  if (argc >= 2)
    for (const std::string_view c : kCommands)
      if (argv[1] == c) command += " " + std::string(c);
  // CLI11's messages quote the words they did not take as given: their control bytes escaped,
  // as in every other message.
  app.failure_message([command](const CLI::App* a, const CLI::Error& e) {
    std::string what = e.what();
    // CLI11's simple message starts with e.what(), followed by a line end and the hint about the
    // help option. Cutting off the first what.size() characters leaves that tail, which is not
    // escaped because its line ends must stay. The cut has to be made before `what` is replaced
    // below, since it relies on the original length.
    const std::string rest = CLI::FailureMessage::simple(a, e).substr(what.size());
    // CLI11 lists the words it did not expect last first: they are listed as given.
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
      // Unexpected words are held by the app or by the subcommand that was reading them, so both
      // are collected. For `wd1024 compare a.png b.png c d` the result is `The following arguments
      // were not expected: c d`. If nothing is collected, CLI11's own text stays.
      std::vector<std::string> words = a->remaining(false);
      for (const CLI::App* sub : a->get_subcommands()) {
        const std::vector<std::string> more = sub->remaining(false);
        words.insert(words.end(), more.begin(), more.end());
      }
      if (!words.empty()) {
        what = words.size() > 1 ? "The following arguments were not expected:"
                                : "The following argument was not expected:";
        for (const std::string& w : words) what += " " + w;
      }
    }
    return command + ": " + wd::tools::EscapeForMessage(what) + rest;
  });
  app.set_version_flag("--version", VersionText());
  wd::tools::RenderOptions renderOptions;
  wd::tools::TraceOptions traceOptions;
  wd::tools::ViewOptions viewOptions;
  std::string zoom;
  CLI::App* render = AddRender(app, renderOptions);
  CLI::App* trace = AddTrace(app, traceOptions);
  CLI::App* view = AddView(app, viewOptions, zoom);
  wd::tools::CompareOptions compareOptions;
  CLI::App* compare = AddCompare(app, compareOptions);
  wd::tools::Planes2PngOptions planesOptions;
  CLI::App* planes2png = AddPlanes2Png(app, planesOptions);
  std::string helpTopic;
  // The topic is optional. Without one helpTopic stays empty, which RunHelp answers with the help
  // of the whole program.
  CLI::App* help = app.add_subcommand(
      "help", "Tell what an entry's arguments mean, its result, what it changes, an example");
  help->footer("\n" + std::string(wd::tools::HelpTopicsHelp()) + "\n" +
               std::string(wd::tools::kExitStatusHelp));
  help->add_option("topic", helpTopic,
                   "script, an entry (Line, DrawArc, ...), a directive (.png, ...), a command or "
                   "trace-output");
  // A file made read-only is refused, as cp refuses it, unless told.
  bool force = false;
  // The four commands that write files share one variable. This cannot mix them up, because only
  // one command is accepted in a run. `view` and `help` do not take the flag.
  for (CLI::App* writer : {render, trace, compare, planes2png})
    writer->add_flag("--force", force, "Replace output files even when they are read-only");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // CallForHelp and CallForVersion derive from ParseError in CLI11, so they must be caught
    // before it. Otherwise `--help` and `--version` would end with the status for bad input.
    return app.exit(e, out, err);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the message, but its return value, a code of CLI11's own, is dropped so that
    // each usage mistake gives the same status.
    app.exit(e, out, err);
    return kExitBadInput;
  }
  if (help->parsed()) return RunHelp(app, helpTopic, out, err);
  // Has to come before the runners start, because `force` is not handed to them as an argument.
  // Help has already returned by then.
  wd::tools::SetReplaceReadOnly(force);
  if (compare->parsed()) return wd::tools::RunCompare(compareOptions, out, err);
  if (planes2png->parsed()) return wd::tools::RunPlanes2Png(planesOptions, err);
  if (render->parsed()) {
    // The count tells an option that was given from one left out, even when the text given is
    // empty. Asking by the long name also counts `-o`, as both name the same option.
    renderOptions.outputGiven = render->count("--output") > 0;
    renderOptions.framesGiven = render->count("--frames") > 0;
    renderOptions.progress = wd::tools::ProgressWanted(err);
    return wd::tools::RunRender(renderOptions, out, err);
  }
  if (trace->parsed()) {
    traceOptions.progress = wd::tools::ProgressWanted(err);
    return wd::tools::RunTrace(traceOptions, out, err);
  }
  if (view->parsed()) return RunViewer(argc, argv, viewOptions.script, err);
  // require_subcommand keeps a successful parse from getting here unless a new command is added
  // above without a branch of its own; such a command would end with this status.
  return kExitBadInput;
}

}  // namespace wd::tools
