// What the wd1024 program tells a newcomer: argument names as the entry declarations give them,
// `wd1024 help ENTRY` with an example that runs, argument-count errors that name the
// arguments, "did you mean" for near misspellings, `--version` and unknown commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/entry_catalog.h"
#include "support/command_fixture.h"
#include "tools/help/entry_help.h"

namespace wd::test {
namespace {

// The parameter names of each entry as the slot table, driver/slots.def, declares it: the rows
// from which driver/entries.h declares the entries.
std::map<std::string, std::vector<std::string>> DeclaredParameters() {
  // A table that cannot be opened leaves the text empty and so the map empty, and the caller then
  // fails at its first lookup.
  std::ifstream in(std::string(WD_SOURCE_DIR) + "/driver/slots.def");
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  std::map<std::string, std::vector<std::string>> out;
  // Group 1 is the entry's name and group 2 the whole run of `(word, name)` pairs behind the
  // fourth field. The run is captured as one text and split below, because a repeated group keeps
  // its last repetition only. `\s*` lets a row go on in the next line before a pair.
  const std::regex declaration(R"(WD_SLOT\(\d+, (\w+), \d+, \w+((?:,\s*\(\w+, \w+\))*)\))");
  const std::regex parameter(R"(\(\w+, (\w+)\))");
  for (auto it = std::sregex_iterator(source.begin(), source.end(), declaration);
       it != std::sregex_iterator(); ++it) {
    std::vector<std::string> names;
    // A named copy, since the iterators below point into the text they search: a temporary would
    // be gone before the loop body ran.
    const std::string list = (*it)[2].str();
    for (auto p = std::sregex_iterator(list.begin(), list.end(), parameter);
         p != std::sregex_iterator(); ++p)
      names.push_back((*p)[1].str());
    // A row without pairs still gets its key, with no names, so the caller can tell an entry
    // without arguments from an entry without a row.
    out[(*it)[1].str()] = names;
  }
  return out;
}

TEST(EntryCatalogue, ArgumentNamesAreTheDeclarationsNames) {
  const auto declared = DeclaredParameters();
  for (const host::EntryInfo& e : host::kEntryCatalog) {
    SCOPED_TRACE(std::string(e.name));
    const auto it = declared.find(std::string(e.name));
    ASSERT_NE(it, declared.end()) << "no row in driver/slots.def";
    std::vector<std::string> names;
    for (int i = 0; i < e.argCount; ++i) names.emplace_back(e.argNames[i]);
    EXPECT_EQ(names, it->second);
    // The places past argCount, up to the eighth, must be blank: for an entry of three arguments,
    // indices 3 to 7.
    for (int i = e.argCount; i < 8; ++i) EXPECT_TRUE(e.argNames[i].empty());
  }
}

class HelpCommand : public CommandTest {};

// One pass over the slots checks each page and gathers its example; the gathered lines then run as
// one script. Each example therefore starts from the state the earlier ones left, in slot order.
TEST_F(HelpCommand, EveryEntryHasAPageWhoseExampleRuns) {
  std::string script =
      "OpenGraphics @capseg 32 @status\nSetClipWindow 0 0 1023 767\nSetOrigin 0 0\n";
  std::string last;
  for (int slot = 0; slot < host::kSlotCount; ++slot) {
    const host::EntryInfo& e = host::kEntryCatalog[slot];
    SCOPED_TRACE(std::string(e.name));
    const RunResult r = Execute("help " + std::string(e.name));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(
        r.out.starts_with(tools::EntrySynopsis(slot) + "    (slot " + std::to_string(slot) + ")\n"))
        << r.out;
    // Every argument has its line, name first.
    for (int i = 0; i < e.argCount; ++i)
      EXPECT_NE(r.out.find("\n  " + std::string(e.argNames[i]) + " "), std::string::npos)
          << e.argNames[i];
    for (const char* heading : {"ARGUMENTS", "RESULT", "CHANGES", "EXAMPLE"})
      EXPECT_NE(r.out.find(std::string("\n") + heading + "\n"), std::string::npos) << heading;
    const tools::EntryHelp* help = tools::FindEntryHelp(e.name);
    ASSERT_NE(help, nullptr);
    // This holds in both directions: arguments 0 to argCount - 1 need a text and the rest must
    // have none. The next check ties the result text to the catalogue's result kind in the same
    // way.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(help->args[i].empty(), i >= e.argCount) << i;
    EXPECT_EQ(help->result.empty(), e.result == host::ResultKind::None);
    const std::string example(help->example);
    // The name must be followed by a space or the end, so that `LineRel 1 1` does not pass as an
    // example of `Line`.
    EXPECT_TRUE(example == e.name || example.starts_with(std::string(e.name) + " ")) << example;
    EXPECT_NE(r.out.find("\nEXAMPLE\n  " + example + "\n"), std::string::npos);
    // The examples that take the buffers or leave graphics go last, so the others draw.
    (e.name == "CloseGraphics" || e.name == "FreeBuffers" ? last : script) += example + "\n";
    // At another Scale that text draws nothing and warns, which would fail the check for an empty
    // standard error at the end.
    if (e.name == "SetScale") script += "SetScale 1\n";  // for the bitmap-font text
  }
  script += last;
  // The examples, one after another, read and run.
  const RunResult run = Execute("render " + Quoted(Write("examples.calls", script)) + " -o e.png");
  EXPECT_EQ(run.status, 0) << run.err;
  // Every example draws or does what it says where it stands: none warns.
  EXPECT_EQ(run.err, "");
}

struct MistakeCase {
  std::string line;
  std::string message;  // what follows "s.calls:N: "
};

// `Frobnicate` is near no entry and gets no suggestion. In the count errors a bracketed list is
// one argument: `bytes(FF) 1 1 0 0 0 0` is one list and six numbers, so 7 where 8 are wanted.
const MistakeCase kMistakes[] = {
    {"Lne 0 0 5 5", "unknown entry `Lne` (did you mean `Line`?)"},
    {"SetColour 3", "unknown entry `SetColour` (did you mean `SetColor`?)"},
    {"Lien 0 0 5 5", "unknown entry `Lien` (did you mean `Line`?)"},
    {"lineRel 1 1", "unknown entry `lineRel` (did you mean `LineRel`?)"},
    {"DrawLine 0 0 1 1", "unknown entry `DrawLine` (did you mean `Line`?)"},
    {"FillBoks 0 0 1 1", "unknown entry `FillBoks` (did you mean `FillBox`?)"},
    {"Frobnicate 1", "unknown entry `Frobnicate`"},
    {".pgn x.png", "unknown directive `.pgn` (did you mean `.png`?)"},
    {"Line 0 0 5", "Line takes 4 arguments (x0 y0 x1 y1), got 3"},
    {"SetColor", "SetColor takes 1 argument (colour), got 0"},
    {"CloseGraphics 1", "CloseGraphics takes no arguments, got 1"},
    {"OpenGraphics @c 1", "OpenGraphics takes 3 arguments (@capSeg maxScale @status), got 2"},
    {"Text \"a\" 1", "Text takes 3 arguments (\"string\" x y), got 2"},
    {"DrawBitmapRel bytes(FF) 1 1 0 0 0 0",
     "DrawBitmapRel takes 8 arguments (bitmap(..) rows rowBytes dx dy lastColumn lastRow "
     "orientation), got 7"},
};

TEST_F(HelpCommand, MistakesNameTheArgumentsAndTheNearestEntry) {
  for (const MistakeCase& c : kMistakes) {
    const RunResult r = Execute("render " + Quoted(Write("s.calls", "# first\n" + c.line + "\n")));
    EXPECT_EQ(r.status, 2) << c.line;
    EXPECT_EQ(r.err, Path("s.calls") + ":2: " + c.message + "\n") << c.line;
  }
}

TEST_F(HelpCommand, UnknownTopicsAndCommandsSaySoWithTheNearest) {
  struct Case {
    const char* args;
    int status;
    const char* out;  // a part of standard output
    const char* err;  // a part of standard error
  };
  const Case cases[] = {
      {"help Lne", 2, "", "no entry or command `Lne` (did you mean `Line`?)"},
      {"help SetColour", 2, "", "(did you mean `SetColor`?)"},
      {"help render", 0, "--expect", ""},
      {"help view", 0, "--planes", ""},
      {"help trace", 0, "--werror", ""},
      {"help compare", 0, "Exit status 0 equal, 1 different", ""},
      {"help", 0, "FIRST STEPS", ""},
      {"help .png", 0, "DIRECTIVES\n  .handshake MAGIC", ""},
      {"help .machine", 0, "  .pause [NOTE]", ""},
      {"rendr s.calls", 2, "", "wd1024: unknown command `rendr` (did you mean `render`?)"},
      {"s.calls", 2, "", "to draw a script, run `wd1024 render s.calls -o OUT.png`"},
      {"paint x", 2, "", "wd1024: unknown command `paint`"},
      {"--version", 0, "driver: Western Digital WD90C00 1024x768 16 color V4.02 12-FEB-91\n", ""},
  };
  for (const Case& c : cases) {
    const RunResult r = Execute(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.err, "") << c.args;
    }
  }
  EXPECT_TRUE(Execute("--version").out.starts_with("wd1024 "));
}

// Each command's help tells its own options, in under 40 lines; the format is told once, by
// `help script`, and each directive's help is the format's section on the directives.
TEST_F(HelpCommand, TopicsAndShortCommandHelp) {
  const auto lines = [](const std::string& t) {
    return static_cast<size_t>(std::count(t.begin(), t.end(), '\n'));
  };
  for (const char* command : {"render", "trace", "view", "compare", "planes2png", "help"}) {
    SCOPED_TRACE(command);
    const RunResult r = Execute(std::string(command) + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(lines(r.out), 40u) << r.out;
    EXPECT_EQ(r.out.find("CALL SCRIPTS"), std::string::npos);
    EXPECT_EQ(r.out.find("FIRST STEPS"), std::string::npos);
  }
  const RunResult script = Execute("help script");
  EXPECT_EQ(script.status, 0);
  EXPECT_TRUE(script.out.starts_with("CALL SCRIPTS\n")) << script.out;
  EXPECT_NE(script.out.find("\nENTRIES\n"), std::string::npos);
  // Once: the whole program's help points at it.
  const RunResult all = Execute("--help");
  EXPECT_EQ(all.out.find("CALL SCRIPTS"), std::string::npos);
  EXPECT_NE(all.out.find("  wd1024 help script "), std::string::npos);
  EXPECT_EQ(Execute("help").out, all.out);
  // Every directive.
  for (const char* d : {".handshake", ".png", ".dump", ".machine", ".pause"}) {
    SCOPED_TRACE(d);
    const RunResult r = Execute(std::string("help ") + d);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("DIRECTIVES\n")) << r.out;
    EXPECT_NE(r.out.find(std::string("\n  ") + d + " "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ENTRIES"), std::string::npos);
  }
  const RunResult keys = Execute("help keys");
  EXPECT_EQ(keys.status, 0);
  EXPECT_TRUE(keys.out.starts_with("KEYS\n  space ")) << keys.out;
  const RunResult trace = Execute("help trace-output");
  EXPECT_EQ(trace.status, 0);
  EXPECT_NE(trace.out.find("JSON LINES (--format jsonl)"), std::string::npos) << trace.out;
}

// An entry's page whatever the case of its name; a script still spells it exactly.
TEST_F(HelpCommand, EntryNamesInAnyCase) {
  const std::string page = Execute("help DrawArc").out;
  ASSERT_TRUE(page.starts_with("DrawArc ")) << page;
  for (const char* name : {"drawarc", "DRAWARC", "dRaWaRc"}) {
    const RunResult r = Execute(std::string("help ") + name);
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.out, page) << name;
  }
  EXPECT_EQ(Execute("help line").out, Execute("help Line").out);
}

// A usage mistake names its command, and the words it did not expect stand as given.
TEST_F(HelpCommand, UsageMistakesNameTheirCommandAndListWordsInOrder) {
  Write("s.calls", "SetColor 1\n");
  struct Case {
    const char* args;
    const char* err;  // the first line
  };
  const Case cases[] = {
      {"render s.calls one two three",
       "wd1024 render: The following arguments were not expected: one two three"},
      {"trace s.calls a b", "wd1024 trace: The following arguments were not expected: a b"},
      {"compare a.png b.png c.png",
       "wd1024 compare: The following argument was not expected: c.png"},
      {"render", "wd1024 render: script is required"},
      {"trace s.calls --zoom 2",
       "wd1024 trace: The following arguments were not expected: --zoom 2"},
      {"render s.calls --zoom 9", "wd1024 render: --zoom: Value 9 not in range 1 to 8"},
      {"help a b", "wd1024 help: The following argument was not expected: b"},
      {"", "wd1024: A subcommand is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = Execute(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err) << r.err;
  }
}

}  // namespace
}  // namespace wd::test
