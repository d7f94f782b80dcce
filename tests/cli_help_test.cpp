// What the wd1024 program tells a newcomer: argument names as the entry declarations give them,
// `wd1024 help ENTRY` with an example that runs, argument-count errors that name the
// arguments, "did you mean" for near misspellings, `--version` and unknown commands.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/entry_catalog.h"
#include "support/command_fixture.h"
#include "tools/entry_help.h"

namespace wd::test {
namespace {

// The parameter names of each entry as the slot table, driver/slots.def, declares it: the rows
// from which driver/entries.h declares the entries.
std::map<std::string, std::vector<std::string>> DeclaredParameters() {
  std::ifstream in(std::string(WD_SOURCE_DIR) + "/driver/slots.def");
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  std::map<std::string, std::vector<std::string>> out;
  const std::regex declaration(R"(WD_SLOT\(\d+, (\w+), \d+, \w+((?:,\s*\(\w+, \w+\))*)\))");
  const std::regex parameter(R"(\(\w+, (\w+)\))");
  for (auto it = std::sregex_iterator(source.begin(), source.end(), declaration);
       it != std::sregex_iterator(); ++it) {
    std::vector<std::string> names;
    const std::string list = (*it)[2].str();
    for (auto p = std::sregex_iterator(list.begin(), list.end(), parameter);
         p != std::sregex_iterator(); ++p)
      names.push_back((*p)[1].str());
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
    for (int i = e.argCount; i < 8; ++i) EXPECT_TRUE(e.argNames[i].empty());
  }
}

class HelpCommand : public CommandTest {};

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
    for (int i = 0; i < 8; ++i) EXPECT_EQ(help->args[i].empty(), i >= e.argCount) << i;
    EXPECT_EQ(help->result.empty(), e.result == host::ResultKind::None);
    const std::string example(help->example);
    EXPECT_TRUE(example == e.name || example.starts_with(std::string(e.name) + " ")) << example;
    EXPECT_NE(r.out.find("\nEXAMPLE\n  " + example + "\n"), std::string::npos);
    // The examples that take the buffers or leave graphics go last, so the others draw.
    (e.name == "CloseGraphics" || e.name == "FreeBuffers" ? last : script) += example + "\n";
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

}  // namespace
}  // namespace wd::test
