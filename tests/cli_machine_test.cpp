// Machine conditions through the wd1024 program: `.machine` and its flags, the status bytes
// and the missing-mode path they lead to (the examples in examples/machine), the record the
// handshake leaves, and the board's display memory.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_fixture.h"
#include "support/png_decode.h"
#include "tools/script/replay.h"

namespace wd::test {
namespace {

// The output with the values that follow the layout of memory (where DOS puts the blocks, the
// image's size) replaced by `*`: capseg=*, .handshake -> *, EntryTablePtr=*.
std::string Masked(const std::string& text) {
  // Group 1 keeps the label and the value behind it becomes `*`: `capseg=99FCh` turns into
  // `capseg=*`. The class holds `:` and `h` so that a value such as `1102:0080` goes whole.
  // GetCaptureBuffer is not in the pattern, so its address is compared as it stands.
  static const std::regex layout(R"((capseg=|\.handshake -> |EntryTablePtr=)[0-9A-F:h]+)");
  return std::regex_replace(text, layout, "$1*");
}

class MachineCommand : public CommandTest {
 protected:
  // The examples are read from the source tree, not from the folder the test writes to, and the
  // path is quoted for the command line.
  std::string Example(const std::string& name) const {
    return Quoted(std::string(WD_SOURCE_DIR) + "/examples/machine/" + name);
  }
};

TEST_F(MachineCommand, ExamplesShowEveryStatusAndTheMissingMode) {
  struct Case {
    std::string args;
    // Text that starts with `status` is looked for anywhere in the output. Other text must be the
    // whole output once both are masked, so an empty one demands silence.
    std::string out;
    std::vector<std::string> warnings;  // parts of standard error, in order
  };
  const Case cases[] = {
      {"render " + Example("status-0.calls") + " -o x.png",
       "Western Digital WD90C00 1024x768 16 color display driver V4.02 - load it from the design "
       "program\r\n.handshake -> 1216\nDriverCode=13\nEntryTablePtr=1102:0080\nHostMagic=A55Bh\n"
       "ColorCount=16\nOpenGraphics -> 0\ncapseg=99FCh\nstatus=0\n"
       "GetCaptureBuffer -> 99FC:0000\nGetScale -> 4\n",
       {}},
      {"render " + Example("scale-table-refused.calls") + " -o x.png",
       "AllocBuffers -> 0\ncapseg=0000h\nstatus=8\nGetCaptureBuffer -> 0000:0000\n"
       "OpenGraphics -> 0\ncapseg=1AD2h\nstatus=0\nGetScale -> 1\n",
       {":12: warning: AllocBuffers reported status 8: DOS had no room for the scale table",
        ":19: warning: `SetScale 2` is refused"}},
      {"render " + Example("capture-buffer-refused.calls") + " -o x.png",
       "OpenGraphics -> 0\ncapseg=0000h\nstatus=8\nGetCaptureBuffer -> 0000:0000\n"
       "OpenGraphics -> 0\ncapseg=0000h\nstatus=0\nGetCaptureBuffer -> 0000:0000\n",
       {":13: warning: OpenGraphics reported status 8: DOS had no room for the 16 KB capture "
        "buffer",
        ":21: warning: `DrawArc 512 384 700 200 700 500 100 9` draws nothing: an arc needs the "
        "capture buffer"}},
      {"render " + Example("no-mode-5d.calls") + " -o x.png",
       "OpenGraphics -> 0\ncapseg=9BFFh\nstatus=10\n",
       {":11: warning: OpenGraphics reported status 10: the BIOS has no mode 5Dh",
        ":15: warning: FillBox draws though OpenGraphics could not set mode 5Dh"}},
      // A flag wins over the script's line, and over the default.
      // With room for the table SetScale 2 holds, and the bitmap-font text after it draws
      // nothing at that Scale.
      {"render -q " + Example("scale-table-refused.calls") + " --free-memory 6000 -o x.png",
       "",
       {":24: warning: `Text \"SCALE STAYS 1\" 440 384` draws nothing: bitmap-font text draws "
        "only at Scale 1, and Scale is 2"}},
      {"render " + Example("status-0.calls") + " --no-mode-5d -o x.png",
       "status=10\n",
       {":12: warning: OpenGraphics reported status 10"}},
      {"render -q " + Example("small-board.calls") + " --planes 128 -o x.png", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = Execute(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    if (c.out.starts_with("status"))
      EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    else
      EXPECT_EQ(Masked(r.out), Masked(c.out));
    // Each search starts where the last warning was found, which checks the order as well. Once
    // one is missing `at` is npos, and the searches after it fail too.
    size_t at = 0;
    for (const std::string& w : c.warnings) {
      at = r.err.find(w, at);
      EXPECT_NE(at, std::string::npos) << w << "\n" << r.err;
    }
    if (c.warnings.empty()) {
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST_F(MachineCommand, FreeMemoryDecidesEachStatusAtItsEdge) {
  // Paragraphs of free memory, maxScale, and the status AllocBuffers reports: the capture
  // buffer takes 1026 paragraphs with the slack, the table of maxScale 32 4099, both 5125.
  struct Case {
    int free;
    int maxScale;
    int status;
  };
  // The 16 KB capture buffer is 1024 paragraphs, 1026 with the slack, and maxScale 1 needs no more
  // than that. maxScale 4 needs 1541, so its table takes 515. With 4099 paragraphs the table of
  // maxScale 32 would fit alone but not beside the buffer, hence status 8; 5124 is one short of
  // 1026 + 4099.
  const Case cases[] = {{1025, 1, 8},  {1026, 1, 0}, {4098, 32, 8}, {4099, 32, 8}, {5124, 32, 8},
                        {5125, 32, 0}, {2000, 4, 0}, {1540, 4, 8},  {1541, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.free << " paragraphs, maxScale " << c.maxScale);
    // The `.machine` line has to stand before the first call, and the name in `@status` is the one
    // the output prints before `=`.
    const std::string script =
        Write("m.calls", ".machine free-memory=" + std::to_string(c.free) + "\nAllocBuffers @c " +
                             std::to_string(c.maxScale) + " @status\n");
    const RunResult r = Execute("render " + Quoted(script) + " -o x.png");
    EXPECT_EQ(r.status, 0);
    // The newlines on both sides pin the whole line. A refusal is a result the driver reports to
    // its caller, so the program still exits with 0.
    EXPECT_NE(r.out.find("\nstatus=" + std::to_string(c.status) + "\n"), std::string::npos)
        << r.out;
  }
}

TEST_F(MachineCommand, PlaneMemoryAndTheOffscreenRows) {
  const std::string script =
      Write("p.calls", "OpenGraphics @c 1 @s\n.png off.png offscreen\n.dump offscreen off.bin\n");
  struct Case {
    std::string flag;
    int status;
    uint32_t rows;  // off-screen rows in the picture
  };
  // A row takes 128 bytes in a plane (1024 pixels, 8 to a byte). 128 KB, the size without a flag,
  // holds 1024 rows and leaves 1024 - 768 = 256 off-screen; 256 KB leaves 2048 - 768 = 1280. 96 KB
  // is exactly the 768 rows of the screen and leaves none.
  for (const Case& c :
       {Case{"", 0, 256}, Case{"--planes 256", 0, 1280}, Case{"--planes 96", 2, 0}}) {
    SCOPED_TRACE(c.flag);
    // The runs share one folder: without this the 96 KB case would find the picture of the run
    // before it.
    fs::remove(Path("off.png"));
    const RunResult r = Execute("render -q " + Quoted(script) + " " + c.flag);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status != 0) {
      EXPECT_EQ(r.err, script +
                           ":2: no display memory past row 767 for .png offscreen: the "
                           "planes hold 96 KB\n");
      EXPECT_FALSE(fs::exists(Path("off.png")));
      continue;
    }
    const DecodedPng off = DecodePngFile(Path("off.png"));
    ASSERT_TRUE(off.ok);
    EXPECT_EQ(off.height, c.rows);
    // Four planes of 128 bytes a row: 131,072 bytes for 256 rows and 655,360 for 1280.
    EXPECT_EQ(ReadFile(Path("off.bin")).size(), 4u * 128 * c.rows);
  }
}

TEST_F(MachineCommand, VideoModeIsTheOneSavedAndPutBack) {
  const std::string script =
      Write("v.calls", ".machine video-mode=7\nOpenGraphics @c 1 @s\nCloseGraphics\n");
  const RunResult r = Execute("trace " + Quoted(script));
  EXPECT_EQ(r.status, 0) << r.err;
  // Open reads mode 7, close sets it again.
  const size_t open = r.out.find("bios 0Fh get mode -> mode 07h");
  const size_t close = r.out.find("bios 00h set mode 07h");
  EXPECT_NE(open, std::string::npos) << r.out;
  EXPECT_NE(close, std::string::npos) << r.out;
  // The order alone proves little: npos is the largest value, so a missing close line would pass
  // here. The two checks above rule that out.
  EXPECT_LT(open, close);
  const RunResult flag = Execute("trace " + Quoted(script) + " --video-mode 2");
  EXPECT_NE(flag.out.find("bios 00h set mode 02h"), std::string::npos) << flag.out;
}

TEST_F(MachineCommand, MistakesInMachineLinesAndFlags) {
  struct Case {
    std::string script;  // empty: the args alone
    std::string args;
    std::string err;  // a part of standard error
  };
  const Case cases[] = {
      {".machine planes=100\n", "", ":1: `planes=100`: display memory per plane is 96, 128 or 256"},
      {".machine plane=96\n", "", ":1: unknown machine key `plane` (did you mean `planes`?)"},
      {".machine\n", "", ":1: usage: .machine KEY=VALUE ..."},
      {".machine planes 96\n", "", ":1: usage: .machine KEY=VALUE ..., not `planes`"},
      {".machine mode-5d=maybe\n", "", ":1: `mode-5d=maybe`: mode-5d is yes or no"},
      {".machine second-bank=1\n", "", ":1: `second-bank=1`: second-bank is yes or no"},
      {".machine video-mode=5\n", "", ":1: `video-mode=5`: the video mode before OpenGraphics is"},
      {".machine memory-top=0x1000\n", "",
       ":1: `memory-top=0x1000`: the top of memory is a paragraph from "},
      {".machine free-memory=40000\n", "", ":1: `free-memory=40000`: free memory is 0 to "},
      {"SetColor 1\n.machine planes=96\n", "",
       ":2: .machine comes before the first call and .handshake"},
      {".handshake 0xA55A\n.machine planes=96\n", "", ":2: .machine comes before the first call"},
      {"SetColor 1\n", "--planes 100", "--planes: `planes=100`: display memory per plane is 96"},
      {"SetColor 1\n", "--free-memory x", "--free-memory: `free-memory=x`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script + c.args);
    const std::string script = Write("bad.calls", c.script);
    const RunResult r = Execute("render " + Quoted(script) + " -o x.png " + c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("x.png")));
  }
  // memory-top and free-memory each replace the other, in a line and from a flag.
  const std::string both = Write("both.calls",
                                 ".machine free-memory=1000 memory-top=0xA000\n"
                                 "OpenGraphics @c 1 @s\n");
  EXPECT_NE(Execute("render " + Quoted(both) + " -o x.png").out.find("s=0\n"), std::string::npos);
  const std::string small =
      Write("small.calls", ".machine memory-top=0xA000\nOpenGraphics @c 1 @s\n");
  EXPECT_NE(Execute("render " + Quoted(small) + " --free-memory 1000 -o x.png").out.find("s=8\n"),
            std::string::npos);
}

TEST_F(MachineCommand, SecondBankLineAndFlag) {
  // The board whose second bank register does not map keeps only PR1 bit 3 and reads 80h
  // besides it, so OpenGraphics writes 88h where a WD90C00 takes 08h.
  const std::string plain = Write("o.calls", "OpenGraphics @c 1 @s\n");
  const std::string line = Write("l.calls", ".machine second-bank=no\nOpenGraphics @c 1 @s\n");
  const struct {
    std::string args;
    bool single;
  } cases[] = {
      {"trace " + Quoted(plain), false},
      {"trace " + Quoted(plain) + " --no-second-bank", true},
      {"trace " + Quoted(line), true},
      {"trace " + Quoted(Write("y.calls", ".machine second-bank=yes\nOpenGraphics @c 1 @s\n")),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = Execute(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.single ? "out8 3CE 0B, out8 3CF 88" : "out8 3CE 0B, out8 3CF 08"),
              std::string::npos)
        << r.out;
  }
  const RunResult help = Execute("render --help");
  EXPECT_NE(help.out.find("--no-second-bank"), std::string::npos) << help.out;
}

// What the driver prints through DOS reaches standard output escaped as every message is, its
// DOS line ends kept: a notice that starts with ESC [ s (once a script could write into it) went
// to the terminal raw.
TEST(DosConsole, WhatTheDriverPrintsIsEscaped) {
  tools::StepOutcome o;
  o.console = "\x1B[stern Digital\r\n\x07\rV4.02\n\r\n";
  o.printed = {"OpenGraphics -> 0"};
  std::ostringstream out;
  tools::PrintOutcome(o, out);
  EXPECT_EQ(out.str(), "\\x1B[stern Digital\r\n\\x07\\x0DV4.02\\x0A\r\nOpenGraphics -> 0\n");
}

}  // namespace
}  // namespace wd::test
