// `wd1024 trace` as a command: where the trace goes, what a bad script or a failing step does,
// and the parts of a block the golden trace does not reach.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_fixture.h"
#include "tools/output/file_output.h"
#include "tools/script/replay.h"
#include "tools/script/script.h"
#include "tools/trace/trace.h"

namespace wd::test {
namespace {

using TraceCommand = CapturingCommandTest;

TEST_F(TraceCommand, WritesToStandardOutputWithoutDashO) {
  Write("s.calls", "OpenGraphics @cap 1 @st\nSetClipWindow 0 0 1023 767\nLine 0 0 0 0\n");
  ASSERT_EQ(Run("trace s.calls"), 0) << err_;
  EXPECT_EQ(err_, "");
  EXPECT_NE(out_.find("# wd1024 trace of s.calls\n"), std::string::npos);
  EXPECT_NE(out_.find("== handshake with HostMagic A55Ah, before line 1\n  -> E42h\n"),
            std::string::npos);
  // A single pixel: PresetDraw with colour 15's Map Mask, then one latched write of 80h.
  EXPECT_NE(out_.find("== line 3: Line 0 0 0 0\n"
                      "  ports: 4 writes\n"
                      "    out8 3C4 02, out8 3C5 FF  Map Mask         = FF  planes 0 1 2 3\n"
                      "    out8 3CE 03, out8 3CF 10  Function Select  = 10  OR\n"
                      "  window: 1 reads, 1 writes\n"
                      "  changed: 1 byte in row 0 (00000h), planes 0 1 2 3\n"),
            std::string::npos)
      << out_;
}

TEST_F(TraceCommand, BadScriptGivesFileLineAndNoTrace) {
  Write("bad.calls", "SetColor 1\nNoSuchEntry 3\nLine 1 2 3\n");
  EXPECT_EQ(Run("trace bad.calls -o t.txt"), 2);
  EXPECT_NE(err_.find("bad.calls:2: "), std::string::npos) << err_;
  EXPECT_NE(err_.find("bad.calls:3: "), std::string::npos) << err_;
  EXPECT_EQ(out_, "");
  EXPECT_FALSE(fs::exists(Path("t.txt")));
}

TEST_F(TraceCommand, FailingStepGivesFileLineAndNoTrace) {
  // No capture buffer is held before OpenGraphics, so the dump cannot run.
  Write("s.calls", "SetColor 2\n.dump capture c.bin\n");
  EXPECT_EQ(Run("trace s.calls -o t.txt"), 2);
  EXPECT_NE(err_.find("s.calls:2: no capture buffer is held"), std::string::npos) << err_;
  EXPECT_FALSE(fs::exists(Path("t.txt")));
  EXPECT_FALSE(fs::exists(Path("c.bin")));
}

TEST_F(TraceCommand, DirectivesFilesAreNotWritten) {
  Write("s.calls", "OpenGraphics @cap 1 @st\n.png p.png\n.dump planes d.bin\n");
  ASSERT_EQ(Run("trace s.calls -o t.txt"), 0) << err_;
  EXPECT_TRUE(fs::exists(Path("t.txt")));
  EXPECT_FALSE(fs::exists(Path("p.png")));
  EXPECT_FALSE(fs::exists(Path("d.bin")));
  EXPECT_NE(ReadFile(Path("t.txt")).find("== line 2: .png p.png\n== line 3: .dump planes d.bin\n"),
            std::string::npos);
}

// A step that fails ends the trace with its error, after everything traced before it.
TEST_F(TraceCommand, WhatWasTracedBeforeAFailingStepIsThere) {
  Write("s.calls", "SetColor 2\nGetColor\n.dump capture c.bin\nSetColor 3\n");
  EXPECT_EQ(Run("trace s.calls"), 2);
  EXPECT_EQ(err_, "s.calls:3: no capture buffer is held\n");
  EXPECT_NE(out_.find("== line 2: GetColor\n  -> 2\n"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("== line 3"), std::string::npos) << out_;
}

// Text makes PresetDraw's two register writes for each glyph: folded, they are one line.
TEST_F(TraceCommand, RepeatedRegisterWritesAreFoldedIntoOneLine) {
  Write("s.calls", "OpenGraphics @c 1 @s\nSetClipWindow 0 0 1023 767\nText \"abcd\" 10 20\n");
  ASSERT_EQ(Run("trace s.calls --lines 3"), 0) << err_;
  EXPECT_NE(out_.find("== line 3: Text \"abcd\" 10 20\n"
                      "  ports: 16 writes\n"
                      "    Map Mask FFh planes 0 1 2 3, Function Select 10h OR  x4\n"
                      "  window: "),
            std::string::npos)
      << out_;
  ASSERT_EQ(Run("trace s.calls --lines 3 --all-writes"), 0) << err_;
  std::string unfolded = "== line 3: Text \"abcd\" 10 20\n  ports: 16 writes\n";
  for (int i = 0; i < 4; ++i)
    unfolded +=
        "    out8 3C4 02, out8 3C5 FF  Map Mask         = FF  planes 0 1 2 3\n"
        "    out8 3CE 03, out8 3CF 10  Function Select  = 10  OR\n";
  EXPECT_NE(out_.find(unfolded), std::string::npos) << out_;
}

// A selection that selects nothing says so on standard error, naming what the script has; the
// run still succeeds (it only had nothing to show). It was silent.
TEST_F(TraceCommand, SelectionsThatSelectNothingSaySo) {
  Write("s.calls",
        "OpenGraphics @c 1 @s\n"        // 1
        "SetClipWindow 0 0 1023 767\n"  // 2
        "# a comment\n"                 // 3
        "SetColor 4\n"                  // 4
        "Line 0 0 9 0\n");              // 5
  struct Case {
    const char* args;
    const char* err;  // "" for a selection that selects something
  } cases[] = {
      {"--lines 5000",
       "wd1024 trace: --lines 5000 selects no step: the script's steps are on "
       "lines 1-5\n"},
      {"--lines 3",
       "wd1024 trace: --lines 3 selects no step: the script's steps are on lines "
       "1-5\n"},
      {"--lines 6- --entry Line",
       "wd1024 trace: --lines 6- selects no step: the script's steps "
       "are on lines 1-5\n"},
      {"--entry DrawArc,FillBox --entry DrawArc",
       "wd1024 trace: --entry DrawArc,FillBox selects nothing: the script calls none of them\n"},
      {"--entry Line --lines -4",
       "wd1024 trace: --entry Line selects nothing: the script calls none of them on lines "
       "-4\n"},
      {"--lines 4 --only bios,dos",
       "wd1024 trace: --only dos,bios shows nothing: no step traced called DOS or called the "
       "video BIOS (each block has only its step and results)\n"},
      {"--lines 5 --format jsonl --only banks",
       "wd1024 trace: --only banks shows nothing: no step traced moved a bank or the window's "
       "mapping (each block has only its step and results)\n"},
      {"--lines 3-4", ""},
      {"--entry Line", ""},
      {"--lines 5 --only bios,memory", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(std::string("trace s.calls ") + c.args), 0) << c.args;
    EXPECT_EQ(err_, c.err) << c.args;
  }
  Write("empty.calls", "# nothing\n");
  EXPECT_EQ(Run("trace empty.calls --lines 2"), 0);
  EXPECT_EQ(err_, "wd1024 trace: --lines 2 selects no step: the script has none\n");
}

// The blocks each filter keeps: the "== " lines of the trace.
TEST_F(TraceCommand, FiltersChooseTheStepsAndParts) {
  Write("s.calls",
        "OpenGraphics @c 1 @s\n"        // 1
        "SetClipWindow 0 0 1023 767\n"  // 2
        "SetColor 4\n"                  // 3
        "Line 0 0 9 0\n"                // 4
        ".pause\n"                      // 5
        "Line 0 2 9 2\n"                // 6
        "GetColor\n");                  // 7
  const auto heads = [this] {
    std::string h;
    std::istringstream in(out_);
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("== ")) h += line.substr(3, line.find(':') - 3) + ";";
    return h;
  };
  struct Case {
    const char* args;
    const char* heads;
  } cases[] = {
      {"",
       "handshake with HostMagic A55Ah, before line 1;line 1;line 2;line 3;line 4;line 5;"
       "line 6;line 7;"},
      {"--lines 3-5", "line 3;line 4;line 5;"},
      {"--lines 6-", "line 6;line 7;"},
      {"--lines -1", "handshake with HostMagic A55Ah, before line 1;line 1;"},
      {"--lines 4", "line 4;"},
      {"--entry Line", "line 4;line 6;"},
      {"--entry Line,GetColor --lines 5-", "line 6;line 7;"},
      {"--entry SetColor --entry OpenGraphics", "line 1;line 3;"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(std::string("trace s.calls ") + c.args), 0) << c.args << ": " << err_;
    EXPECT_EQ(heads(), c.heads) << c.args;
  }
  // A line filtered out still runs: line 7 reads the colour line 3 set.
  ASSERT_EQ(Run("trace s.calls --lines 7"), 0);
  EXPECT_NE(out_.find("== line 7: GetColor\n  -> 4\n"), std::string::npos) << out_;

  // --only keeps the parts it names; the step and its results stay.
  struct Parts {
    const char* only;
    std::vector<const char*> present, absent;
  } parts[] = {
      {"ports", {"  ports: 21 writes", "PR5  "}, {"  dos ", "  bios ", "  window: ", "  banks: "}},
      {"dos,bios", {"  dos 48h", "  bios 00h set mode 5Dh"}, {"  ports: ", "  window: "}},
      {"banks", {"  banks: PR0B", "  mapping: "}, {"  ports: ", "PR5  ", "  dos "}},
      {"memory", {"  window: 2 reads, 98307 writes", "  changed: nothing"}, {"  ports: "}},
  };
  for (const Parts& p : parts) {
    ASSERT_EQ(Run(std::string("trace s.calls --lines 1 --only ") + p.only), 0) << err_;
    EXPECT_NE(out_.find("== line 1: OpenGraphics @c 1 @s\n  -> 0\n  c="), std::string::npos);
    for (const char* text : p.present)
      EXPECT_NE(out_.find(text), std::string::npos) << p.only << ": " << text;
    for (const char* text : p.absent)
      EXPECT_EQ(out_.find(text), std::string::npos) << p.only << ": " << text;
  }
}

TEST_F(TraceCommand, PortReadsAreListedWhereTheyWereMade) {
  Write("s.calls", "OpenGraphics @c 1 @s\n");
  ASSERT_EQ(Run("trace s.calls --port-reads"), 0) << err_;
  // OpenGraphics reads PR1 between selecting it and writing it.
  EXPECT_NE(out_.find("  ports: 21 writes, 1 read\n"
                      "    out8 3CE 0F, out8 3CF 05  PR5              = 05  PR0A-PR4 unlocked\n"
                      "    out8 3CE 0B               GC index  selects PR1\n"
                      "    in8 3CF -> 00             PR1 read         = 00  one bank: PR0A serves "
                      "the whole window\n"
                      "    out8 3CF 08               PR1              = 08  two banks"),
            std::string::npos)
      << out_;
  ASSERT_EQ(Run("trace s.calls"), 0);
  EXPECT_NE(out_.find("  ports: 21 writes, 1 read (not listed)\n"), std::string::npos);
}

TEST_F(TraceCommand, JsonLinesGiveOneObjectABlock) {
  Write("s.calls", "OpenGraphics @c 1 @s\nSetClipWindow 0 0 1023 767\nLine 3 2 3 2\n");
  ASSERT_EQ(Run("trace s.calls --format jsonl"), 0) << err_;
  std::vector<std::string> lines;
  std::istringstream in(out_);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u) << out_;  // the handshake and three calls, no header
  for (const std::string& l : lines)
    EXPECT_TRUE(l.starts_with("{\"line\":") && l.ends_with("}")) << l;
  // Every number is a JSON number, and each write has its ports as numbers too (the ports,
  // values and addresses were strings, the results a list of printed text).
  EXPECT_EQ(lines[3],
            "{\"line\":3,\"kind\":\"call\",\"step\":\"Line 3 2 3 2\",\"entry\":\"Line\","
            "\"out\":{},\"dos\":[],\"console\":\"\",\"bios\":[],\"ports\":{\"writes\":4,"
            "\"reads\":0,\"list\":[{\"repeat\":1,\"group\":[{\"name\":\"Map Mask\","
            "\"register\":true,\"gc\":false,\"index\":2,\"value\":255,\"meaning\":\"planes 0 1 "
            "2 3\",\"writes\":[{\"port\":964,\"width\":8,\"value\":2},{\"port\":965,\"width\":"
            "8,\"value\":255}]}]},{\"repeat\":1,\"group\":[{\"name\":\"Function Select\","
            "\"register\":true,\"gc\":true,\"index\":3,\"value\":16,\"meaning\":\"OR\","
            "\"writes\":[{\"port\":974,\"width\":8,\"value\":3},{\"port\":975,\"width\":8,"
            "\"value\":16}]}]}]},\"window\":{\"reads\":1,\"writes\":1},\"changed\":{\"bytes\":"
            "1,\"rows\":[2,2],\"first\":256,\"last\":256,\"planes\":[0,1,2,3]},"
            "\"changedOffscreen\":null}");
  EXPECT_TRUE(
      lines[1].starts_with("{\"line\":1,\"kind\":\"call\",\"step\":\"OpenGraphics @c "
                           "1 @s\",\"entry\":\"OpenGraphics\",\"result\":0,\"out\":{"
                           "\"c\":39935,\"s\":0},\"dos\":[{\"function\":72,"))
      << lines[1];
}

TEST_F(TraceCommand, BadFiltersAreUsageMistakes) {
  Write("s.calls", "SetColor 1\n");
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"--lines 5-3", "--lines: takes A-B, A-, -B or N, lines counted from 1, not `5-3`"},
      {"--lines x", "--lines: takes A-B, A-, -B or N, lines counted from 1, not `x`"},
      {"--entry Txt", "--entry: unknown entry `Txt` (did you mean `Text`?)"},
      {"--only ports,mem",
       "--only: takes ports, banks, dos, bios and memory, separated by commas, not `mem`"},
      {"--format xml", "--format: xml not in {text,jsonl}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(std::string("trace s.calls ") + c.args), 2) << c.args;
    EXPECT_TRUE(err_.starts_with(std::string("wd1024 trace: ") + c.message))
        << c.args << ": " << err_;
    EXPECT_EQ(out_, "");
  }
}

// The trace comes as the steps run: the first block is there when the run has done a small part
// of its work, and a reader that stops reading ends the run (`| head`).
TEST_F(TraceCommand, TheTraceStreamsAndEndsWhenItsReaderGoes) {
  // Each step is a whole-screen XOR, so the run's work lies in its steps rather than in the
  // program's start, and its trace (about 650 bytes a step) is far more than a pipe holds.
  std::string script = "OpenGraphics @c 1 @s\nSetClipWindow 0 0 1023 767\nSetXorMode\n";
  for (int i = 0; i < 2000; ++i) script += "FillBox 0 0 1023 767\n";
  Write("s.calls", script);
  const auto run = [this](bool readAll) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      ::dup2(fds[1], STDOUT_FILENO);
      if (::chdir(dir_.c_str()) != 0) ::_exit(99);
      ::execl(WD1024_PATH, "wd1024", "trace", "s.calls", static_cast<char*>(nullptr));
      ::_exit(98);
    }
    ::close(fds[1]);
    char buf[4096];
    std::string got;
    while (got.find("\n== line 1:") == std::string::npos) {
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    // Most of the trace is still to come, and the pipe holds little of it: the program is
    // still running (or held by the full pipe) when its reader has the first step.
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0);
    if (readAll)
      while (::read(fds[0], buf, sizeof buf) > 0) {
      }
    ::close(fds[0]);
    struct rusage usage {};
    EXPECT_EQ(::wait4(pid, &status, 0, &usage), pid);
    EXPECT_NE(got.find("\n== line 1:"), std::string::npos);
    return std::make_pair(status, usage.ru_utime.tv_sec * 1e6 + usage.ru_utime.tv_usec);
  };
  const auto [allStatus, allMicros] = run(true);
  EXPECT_TRUE(WIFEXITED(allStatus) && WEXITSTATUS(allStatus) == 0);
  const auto [headStatus, headMicros] = run(false);
  EXPECT_TRUE(WIFSIGNALED(headStatus) && WTERMSIG(headStatus) == SIGPIPE) << headStatus;
  // A run ended by its reader after the first block did far less than the whole run (about a
  // tenth of it; the bound leaves room for a busy machine).
  EXPECT_LT(headMicros, allMicros / 2) << headMicros << " us against " << allMicros << " us";
}

// The trace compares only the display bytes a step wrote; what it reports must be what a
// comparison of all of memory before and after each step finds.
TEST(TraceMemory, ChangesOfEachStepAreThoseOfAFullComparison) {
  for (const char* name : {"examples/demo.calls", "examples/region.calls", "examples/curves.calls",
                           "tests/golden/short.calls"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(WD_SOURCE_DIR) + "/" + name;
    tools::ScriptError error;
    // The tracer's lines.
    std::vector<std::string> traced;
    {
      const std::unique_ptr<tools::ScriptText> text = tools::ScriptText::Open(path, error);
      ASSERT_TRUE(text && tools::Check(*text, [](const tools::ScriptError&) {}).ok());
      tools::DiscardOutput out;
      tools::Replayer replayer(name, out);
      tools::StepTracer tracer(replayer);
      tools::StepReader steps(*text);
      std::string blocks;
      while (const tools::Step* step = steps.Next()) tracer.Run(*step, blocks);
      std::istringstream in(blocks);
      for (std::string line; std::getline(in, line);)
        if (line.starts_with("  changed")) traced.push_back(line.substr(2));
    }
    // The same from whole copies of memory.
    std::vector<std::string> full;
    {
      const std::unique_ptr<tools::ScriptText> text = tools::ScriptText::Open(path, error);
      ASSERT_TRUE(text && tools::Check(*text, [](const tools::ScriptError&) {}).ok());
      tools::DiscardOutput out;
      tools::Replayer replayer(name, out);
      tools::StepReader steps(*text);
      std::vector<uint32_t> before = replayer.pc().adapter.Memory();
      while (const tools::Step* step = steps.Next()) {
        const tools::StepOutcome o = replayer.Run(*step);
        const std::vector<std::string> lines =
            tools::MemoryChangeLines(before, replayer.pc().adapter.Memory());
        full.insert(full.end(), lines.begin(), lines.end());
        if (lines.empty() && o.cost.windowWrites) full.push_back("changed: nothing");
        before = replayer.pc().adapter.Memory();
      }
    }
    EXPECT_GT(full.size(), 3u);
    EXPECT_EQ(traced, full);
  }
}

TEST(MemoryChangeLines, SummarisesVisibleAndOffscreenChangesApart) {
  machine::Adapter a;
  const std::vector<uint32_t> before = a.Memory();
  EXPECT_TRUE(tools::MemoryChangeLines(before, a.Memory()).empty());
  // What an off-screen copy writes: the first byte of row 768 in plane 1 and a byte of row 800
  // in plane 3; and the last byte of visible row 2 in plane 0.
  a.SetPlaneByte(1, 0x18000, 0x80);
  a.SetPlaneByte(3, 800 * 128 + 5, 0x01);
  a.SetPlaneByte(0, 2 * 128 + 127, 0x01);
  EXPECT_EQ(tools::MemoryChangeLines(before, a.Memory()),
            (std::vector<std::string>{
                "changed: 1 byte in row 2 (0017Fh), planes 0",
                "changed off-screen: 2 bytes in rows 768-800 (18000h-19005h), planes 1 3"}));
  // Rows 767 and the last row of memory, planes 0 and 2 of one byte.
  machine::Adapter b;
  b.SetPlaneByte(0, 767 * 128, 0xFF);
  b.SetPlaneByte(2, 767 * 128, 0x01);
  b.SetPlaneByte(2, b.PlaneBytes() - 1, 0x01);
  EXPECT_EQ(
      tools::MemoryChangeLines(before, b.Memory()),
      (std::vector<std::string>{"changed: 1 byte in row 767 (17F80h), planes 0 2",
                                "changed off-screen: 1 byte in row 1023 (1FFFFh), planes 2"}));
}

}  // namespace
}  // namespace wd::test
