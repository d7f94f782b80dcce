// The built wd1024 executable: `render` on good and bad scripts, its exit statuses, its
// messages, and that a failed run leaves no file behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_fixture.h"
#include "support/png_decode.h"

namespace wd::test {
namespace {

// The tests compare Files() with an exact set of names, so a script written here has to be listed
// in that set beside the expected outputs.
class RenderCommand : public CommandTest {
 protected:
  // The returned path goes on the command line and also begins the expected messages. A loop that
  // writes one script after another under the default name replaces the file, so one entry for it
  // in Files() is enough.
  std::string WriteScript(const std::string& text, const std::string& name = "s.calls") {
    return Write(name, text);
  }
  RunResult Run(const std::string& args) { return Execute(args); }
};

// The run succeeds with snapshots in the middle, and a later call must not show in an earlier
// picture. The script plots two pixels, takes snap.png, then plots one more that only out.png can
// hold.
TEST_F(RenderCommand, GoodScriptPrintsAndWritesThePngs) {
  const std::string script = WriteScript(
      "OpenGraphics @cap 1 @status\n"
      "SetClipWindow 0 0 1023 767\n"
      "SetOrigin 0 0\n"
      "SetColor 12\n"
      "GetColor\n"
      "PlotPoints 2 words(100 200 5 0)\n"
      ".png snap.png\n"
      "SetColor 2\n"
      "PlotPoints 1 words(1023 767)\n");
  const RunResult r = Run("render " + Quoted(script) + " -o out.png");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The capture buffer's segment in hex, as every segment and far pointer is printed.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("^OpenGraphics -> 0\ncap=[0-9A-F]{4}h\n")))
      << r.out;
  // SetColor and PlotPoints print nothing, so GetColor's line is the last one although calls
  // follow it.
  EXPECT_TRUE(r.out.ends_with("status=0\nGetColor -> 12\n")) << r.out;
  // Exactly the two PNGs: no temporary file is left.
  EXPECT_EQ(Files(), (std::set<std::string>{"s.calls", "snap.png", "out.png"}));

  // One byte per pixel, row after row, so pixel (x, y) is at y * 1024 + x. The list 100 200 5 0 is
  // the base point (100, 200) and then the offset (5, 0), which lights (100, 200) and (105, 200).
  std::vector<uint8_t> expected(1024 * 768, 0);
  expected[200 * 1024 + 100] = 12;
  expected[200 * 1024 + 105] = 12;
  const DecodedPng snap = DecodePngFile(Path("snap.png"));
  ASSERT_TRUE(snap.ok);
  // This comparison has to come before the corner pixel is added to the expected image below,
  // because the snapshot was taken before that pixel was plotted.
  EXPECT_EQ(snap.indices, expected);
  expected[767 * 1024 + 1023] = 2;
  const DecodedPng out = DecodePngFile(Path("out.png"));
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.width, 1024u);
  EXPECT_EQ(out.height, 768u);
  EXPECT_EQ(out.indices, expected);
}

struct BadScript {
  const char* text;
  const char* message;  // after "PATH:"
};

// Every script writes a snapshot before its mistake: a script with a mistake writes nothing.
const BadScript kBadScripts[] = {
    {".png snap.png\nOpenGraphics @c 1 @s\nDrawLine 0 0 5 5\n",
     "3: unknown entry `DrawLine` (did you mean `Line`?)"},
    {".png snap.png\nLine 0 0 5\n", "2: Line takes 4 arguments (x0 y0 x1 y1), got 3"},
    {".png snap.png\n# note\nSetColor 0x1G\n",
     "3: bad number `0x1G` (argument 1 of SetColor)"
     ": a number is decimal, 0x hexadecimal or hexadecimal ending in h (12, 0x0C, 0Ch)"},
    {".png snap.png\nSetColor 70000\n",
     "2: number `70000` is out of range -32768..65535 (argument 1 of SetColor)"},
    {".png snap.png\nText R1 0 0\n",
     "2: `R1` is no far pointer: a counted string is given as \"text\", bytes(..), words(..) or "
     "SEG:OFF (argument 1 of Text)"},
    {".png snap.png\nTextCStr 0 \"open 0 0\n", "2: unterminated text: a \" is missing"},
    {".png snap.png\n.dump pixels p.bin\n",
     "2: unknown dump `pixels`: use planes, offscreen, capture or trace"},
    // Read fine, fails while running: still nothing is written.
    {".png snap.png\nSetColor 1\n.dump capture c.bin\n", "3: no capture buffer is held"},
};

TEST_F(RenderCommand, BadScriptExitsWithTwoAndWritesNothing) {
  for (const BadScript& c : kBadScripts) {
    const std::string script = WriteScript(c.text);
    const RunResult r = Run("render " + Quoted(script) + " -o out.png");
    EXPECT_EQ(r.status, 2) << c.text;
    EXPECT_EQ(r.err, script + ":" + c.message + "\n") << c.text;
    EXPECT_EQ(Files(), std::set<std::string>{"s.calls"}) << c.text;
  }
}

TEST_F(RenderCommand, EveryBadLineIsReported) {
  const std::string script = WriteScript("Foo\nSetColor 1\nSetColor\n");
  const RunResult r = Run("render " + Quoted(script) + " -o out.png");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, script + ":1: unknown entry `Foo`\n" + script +
                       ":3: SetColor takes 1 argument (colour), got 0\n");
  EXPECT_EQ(r.out, "");  // nothing ran
}

TEST_F(RenderCommand, AFailedRunLeavesAnExistingOutputAlone) {
  // The stream is a temporary, destroyed at the end of this statement, so the text is flushed and
  // the file closed before the program starts.
  std::ofstream(Path("out.png")) << "old";
  const std::string script = WriteScript("SetColor x\n");
  EXPECT_EQ(Run("render " + Quoted(script) + " -o out.png").status, 2);
  EXPECT_EQ(ReadFile(Path("out.png")), "old");
}

// No line of the script was read, so the message has the path as it was given and no line number.
// The folder stays empty because the test writes no script of its own.
TEST_F(RenderCommand, UnreadableScript) {
  const RunResult r = Run("render missing.calls -o out.png");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "missing.calls: cannot read: No such file or directory\n");
  EXPECT_TRUE(Files().empty());
}

// Status 1 sets a failed output apart from a mistake in the script or the usage, which gives 2.
// The script itself is correct here, so the run gets as far as writing.
TEST_F(RenderCommand, UnwritableOutputExitsWithOne) {
  const std::string script = WriteScript("OpenGraphics @c 1 @s\n");
  const RunResult r = Run("render " + Quoted(script) + " -o no/such/folder/out.png");
  EXPECT_EQ(r.status, 1);
  // Only the start is compared, which leaves room for more text after the system's reason.
  EXPECT_TRUE(r.err.starts_with("no/such/folder/out.png: cannot write: No such file or directory"))
      << r.err;
  EXPECT_EQ(Files(), std::set<std::string>{"s.calls"});
}

// The format is told once, by `help script`; the first steps by the whole program's help.
TEST_F(RenderCommand, HelpExplainsTheFormat) {
  for (const char* args : {"help script"}) {
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 0) << args;
    // The parts that begin with a line break and two spaces and end with a line break pin a whole
    // line of the entry list. An argument added to one of those entries, or renamed, fails here
    // until the expected line is changed too.
    for (const char* part : {"CALL SCRIPTS",
                             "ARGUMENTS",
                             "bytes(0F A0 ..)",
                             "words(1 -2 0x30)",
                             "@name",
                             "SEG:OFF",
                             "EntryName -> value",
                             ".handshake MAGIC",
                             ".png FILE",
                             "planes",
                             "offscreen",
                             "capture",
                             "trace",
                             "FILE:LINE: reason",
                             "exit status 2",
                             "\n  OpenGraphics @capSeg maxScale @status -> word\n",
                             "\n  CaptureRows firstRow rowCount @info\n",
                             "\n  GetCaptureBuffer -> far pointer\n",
                             "\n  DrawArc cx cy x1 y1 x2 y2 r w\n",
                             "\n  Text \"string\" x y\n",
                             "\n  PlotPoints count points(..)\n"})
      EXPECT_NE(r.out.find(part), std::string::npos) << args << ": " << part;
  }
  const RunResult r = Run("--help");
  for (const char* part : {"FIRST STEPS", "SetClipWindow 0 0 1023 767", "wd1024 help script"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
}

TEST_F(RenderCommand, UsageMistakesExitWithTwo) {
  // In order: no command, no script, one operand too many, an unknown flag and an unknown command.
  // The wording of the messages is left open; each must only say something on standard error.
  for (const char* args : {"", "render", "render a b", "render --frobnicate x", "paint x"}) {
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err, "") << args;
  }
}

}  // namespace
}  // namespace wd::test
