// Warnings of the wd1024 program: each kind with its line and words, each refusal checked
// against what the driver did (a refused call changes no display byte, or draws what its
// fallback draws), once per kind, -q, --werror and a render that writes no file.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_fixture.h"

namespace wd::test {
namespace {

constexpr const char* kOpen =
    "OpenGraphics @capseg 1 @status\nSetClipWindow 0 0 1023 767\nSetOrigin 0 0\n";

// Gives the number of the line that would follow `text`, as the warnings print it: the newlines in
// it plus one. An empty setup gives "1" and kOpen gives "4". The text has to end in a newline, or
// the number is that of its own unfinished last line.
std::string Lines(const std::string& text) {
  size_t n = 0;
  for (const char c : text) n += c == '\n';
  return std::to_string(n + 1);
}

class Warning : public CommandTest {
 protected:
  // Renders `script` with its planes dumped; returns what the run printed on stderr.
  RunResult RenderWithPlanes(const std::string& script, const std::string& planes,
                             const std::string& flags = "") {
    // The dump directive comes last, so the planes show the screen after every call of the script.
    // `script` must end in a newline, or the directive would run on from its last call. No -o is
    // given, so the dump is the output that keeps the "nothing is written" warning out of stderr.
    // The script is named after the dump file, which is why the warnings are expected to begin
    // with "with.bin.calls".
    const std::string path = Write(planes + ".calls", script + ".dump planes " + planes + "\n");
    return Execute("render -q " + Quoted(path) + " " + flags);
  }
};

// One script with one warned line in it. The test joins `setup`, `line`, a newline and `after`, so
// `setup` and `after` carry their own final newlines while `line` and `instead` have none. The
// line number is not stored: it follows from the newlines in `setup`.
struct WarningCase {
  std::string setup;  // lines before the one warned about
  std::string line;   // the line the warning names
  // Needed where a refusal leaves no mark of its own. After `SetColor 16` the FillBox would come
  // out in another colour if the call had been taken.
  std::string after;  // lines after it, which show what it did
  std::string text;   // the warning after "FILE:LINE: warning: "
  // The planes equal those of the script with `line` replaced by `instead` ("" leaves it out):
  // a refused call changes nothing, a fallback draws what it falls back on.
  bool checkPlanes = true;
  // For example, `WideLine ... 9 1` without a capture buffer must leave the same planes as
  // `WideLine ... 9 0`, its outline.
  std::string instead = "";
  // A warning of another entry that `after` earns, told after the first (at line N + 2).
  std::string afterWarning = "";
};

// Expected in the SaveRegion cases: the refused save leaves nothing for the later RestoreRegion,
// so the box drawn between them has to stay on the screen in both runs.
constexpr const char* kNothingSaved = "`RestoreRegion` restores nothing: no region is saved";

// Each setup is chosen so that just the reason named can apply. `SetScale 0` runs after an open
// with maxScale 4, so a missing table cannot be what refuses it. The numbers sit past the limits
// quoted: 0 to 1023 across is 128 bytes a row, times 301 rows is 38528, above 32536; 32000 + 1000
// is 33000, above 32767; an origin of 2000 puts columns 0 to 1023 at 2000 to 3023. Cases that end
// in a bare `false` check the words alone, not the planes.
const WarningCase kCases[] = {
    // closed
    {"", "Line 0 0 5 5", "",
     "Line draws before OpenGraphics: the adapter is not in its 1024 x 768 mode yet", false},
    {std::string(kOpen) + "CloseGraphics\n", "FillBox 0 0 5 5", "",
     "FillBox draws after CloseGraphics: the BIOS mode saved at open is back", false},
    {"", "SaveRegion 0 0 15 15", "",
     "SaveRegion draws before OpenGraphics: the adapter is not in its 1024 x 768 mode yet", false},
    // clip
    {"OpenGraphics @c 1 @s\n", "Line 0 0 5 5", "",
     "Line draws with the clip window as it starts, 0 0 0 0, which holds host point (0, 0) "
     "alone: call SetClipWindow (and SetOrigin) first",
     false},
    {"OpenGraphics @c 1 @s\nSetClipWindow 10 10 5 50\n", "DrawOval 20 20 5 5 0", "",
     "DrawOval draws with an empty clip window, 10 10 5 50 (left past right): nothing can show",
     false},
    {std::string(kOpen) + "SetOrigin 2000 0\n", "PlotPoints 1 words(5 5)", "",
     "PlotPoints draws with a clip window that lands off the screen (0 0 1023 767 at screen x "
     "2000-3023, y 0-767): nothing can show",
     false},
    {std::string(kOpen) + "SetOrigin 100 0\n", "Text \"A\" 10 10", "",
     "Text draws with a clip window that lands partly off the screen (0 0 1023 767 at screen x "
     "100-1123, y 0-767): what lies off it is not drawn",
     false},
    // status (the other status bytes are in cli_machine_test, with the examples)
    {".machine free-memory=2000\n", "OpenGraphics @c 32 @s", "",
     "OpenGraphics could not have its scale table for maxScale 32 (the status byte tells only of "
     "the capture buffer): Scale must stay 1",
     false},
    // The first open's status goes to a word of the host's own, unseen.
    {".machine free-memory=1000\nOpenGraphics @c 1 0101:E800\n", "OpenGraphics @c 1 @s", "",
     "OpenGraphics reported status 0, but no capture buffer is held: a later OpenGraphics writes "
     "0 whatever its buffer step found",
     false},
    // refused
    {kOpen, "SetColor 16", "FillBox 0 0 9 9\n",
     "`SetColor 16` is ignored: a colour is 0 to 15 in the low byte; the colour stays 15"},
    {kOpen, "SetScale 2", "FillBox 0 0 9 9\n",
     "`SetScale 2` is refused: no scale table is held (OpenGraphics or AllocBuffers allocates "
     "one for a maxScale other than 1): Scale stays 1"},
    {"OpenGraphics @c 4 @s\nSetClipWindow 0 0 1023 767\n", "SetScale 0", "FillBox 0 0 9 9\n",
     "`SetScale 0` is refused: a Scale of 0 is refused: Scale stays 1"},
    {"OpenGraphics @c 2 @s\nSetClipWindow 0 0 1023 767\n", "SetScale 3", "FillBox 0 0 9 9\n",
     "`SetScale 3` is refused: the scale table was sized for a smaller factor (give OpenGraphics "
     "a maxScale of 3, or 0 for every factor): Scale stays 1"},
    {kOpen, "SaveRegion 0 0 1024 10", "FillBox 0 0 20 20\nRestoreRegion\n",
     "`SaveRegion 0 0 1024 10` saves nothing: the corners are screen pixels, 0 0 to 1023 767", true,
     "", kNothingSaved},
    {kOpen, "SaveRegion 10 10 5 5", "FillBox 0 0 20 20\nRestoreRegion\n",
     "`SaveRegion 10 10 5 5` saves nothing: the corners are reversed", true, "", kNothingSaved},
    {kOpen, "SaveRegion 0 0 1023 300", "FillBox 0 0 20 20\nRestoreRegion\n",
     "`SaveRegion 0 0 1023 300` saves nothing: 128 bytes a row times 301 rows is more than the "
     "32536 the store holds",
     true, "", kNothingSaved},
    {std::string(kOpen) + "FillBox 0 0 20 20\n", "RestoreRegion", "",
     "`RestoreRegion` restores nothing: no region is saved"},
    {std::string(kOpen) + "FreeBuffers\n", "CaptureRows 0 1 @info", "",
     "`CaptureRows 0 1 @info` captures nothing: no capture buffer is held"},
    {kOpen, "CaptureRows 0 0 @info", "", "`CaptureRows 0 0 @info` captures nothing: rowCount is 0"},
    {kOpen, "CaptureRows 800 1 @info", "",
     "`CaptureRows 800 1 @info` captures nothing: firstRow is past row 767"},
    {kOpen, "CaptureRows 0 200 @info", "",
     "`CaptureRows 0 200 @info` captures 128 rows, not 200: the buffer holds 128"},
    {kOpen, "DrawBitmapRel bytes(FF) 1 1 10 10 7 0 8", "",
     "`DrawBitmapRel bytes(FF) 1 1 10 10 7 0 8` draws nothing: orientation 8 is not 0 to 7"},
    {kOpen, "DrawBitmapRel bytes(FF) 1 1 10 10 7 0 1", "",
     "`DrawBitmapRel bytes(FF) 1 1 10 10 7 0 1` draws nothing: turned by orientation 1, a "
     "bitmap of 8 x 1 pixels is 8 rows of 1 bytes, and rows and rowBytes must say so"},
    {std::string(kOpen) + "FreeBuffers\n", "DrawBitmapRel bytes(FF) 8 1 10 10 7 0 1", "",
     "`DrawBitmapRel bytes(FF) 8 1 10 10 7 0 1` draws nothing: turning a bitmap needs the "
     "capture buffer"},
    {kOpen, "DrawArc 500 400 600 300 600 500 0 9", "",
     "`DrawArc 500 400 600 300 600 500 0 9` draws nothing: the radius must be 1 or more"},
    // The ring's outer radius, radius plus width, past the largest word: not a radius below 1.
    {kOpen, "DrawArc 500 400 600 300 600 500 32000 1000", "",
     "`DrawArc 500 400 600 300 600 500 32000 1000` draws nothing: the radius plus the width, "
     "32000 + 1000, is past 32767"},
    {kOpen, "DrawArc 500 400 600 300 600 500 80 -200", "",
     "`DrawArc 500 400 600 300 600 500 80 -200` draws nothing: the negative width -200 leaves "
     "no ring of the radius 80"},
    {kOpen, "DrawArc 500 400 600 300 400 500 80 9", "",
     "`DrawArc 500 400 600 300 400 500 80 9` draws nothing: its two rays lie on both sides of "
     "the vertical through the centre; an arc keeps to one half, so draw each half with a call "
     "of its own"},
    {std::string(kOpen) + "FreeBuffers\n", "DrawArc 500 400 600 300 600 500 80 9", "",
     "`DrawArc 500 400 600 300 600 500 80 9` draws nothing: an arc needs the capture buffer"},
    {std::string(kOpen) + "FreeBuffers\n", "WideLine 100 500 400 600 9 1", "",
     "`WideLine 100 500 400 600 9 1` is drawn as its outline: filling a slanted line needs the "
     "capture buffer",
     true, "WideLine 100 500 400 600 9 0"},
    {kOpen, "DrawGrid 0", "", "`DrawGrid 0` draws nothing: the spacing must be 1 or more"},
    {"OpenGraphics @c 2 @s\nSetClipWindow 0 0 1023 767\nSetScale 2\n", "Text \"AB\" 100 100", "",
     "`Text \"AB\" 100 100` draws nothing: bitmap-font text draws only at Scale 1, and Scale is "
     "2"},
    {kOpen, "TextCStr -1 \"AB\" 100 100", "",
     "`TextCStr -1 \"AB\" 100 100` draws nothing: maxLen is negative"},
    // \x80 before a name, as if it marked it: the byte draws nothing, the name no bar.
    {kOpen, "Text \"\\x80RESET\" 100 100", "",
     "`Text \"\\x80RESET\" 100 100` draws nothing for byte 80h: a byte from 80h to 9Fh has no "
     "glyph (bit 7 bars the character it is set on, and codes below 20h have none); to bar "
     "characters, write them between \\~ and \\~, as \"\\~RESET\\~\"",
     true, "Text \"\\x01RESET\" 100 100"},
    {kOpen, "TextCStr 9 \"RE\\x9FSET\" 100 100", "",
     "`TextCStr 9 \"RE\\x9FSET\" 100 100` draws nothing for byte 9Fh: a byte from 80h to 9Fh "
     "has no glyph (bit 7 bars the character it is set on, and codes below 20h have none); to "
     "bar characters, write them between \\~ and \\~, as \"\\~RESET\\~\"",
     true, "TextCStr 9 \"RE\\x1FSET\" 100 100"},
    {kOpen, "StrokeText \"AB\" 100 100 0", "",
     "`StrokeText \"AB\" 100 100 0` draws nothing: the size is 0"},
    {kOpen, "DrawOval 100 100 0 5 1", "", "`DrawOval 100 100 0 5 1` draws nothing: a radius is 0"},
    {kOpen, "ShowCursor 1 1020 10", "",
     "`ShowCursor 1 1020 10` draws no arrow: its 8 columns at screen x 1020 leave the screen"},
    {kOpen, "ShowCursor 1 100 767", "",
     "`ShowCursor 1 100 767` draws no arrow: its tip at screen y 767 is not above the last row"},
};

TEST_F(Warning, EachKindNamesItsLineAndTheDriverDidWhatItSays) {
  for (const WarningCase& c : kCases) {
    SCOPED_TRACE(c.line);
    const std::string script = c.setup + c.line + "\n" + c.after;
    const RunResult r = RenderWithPlanes(script, "with.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string expected =
        Path("with.bin.calls") + ":" + Lines(c.setup) + ": warning: " + c.text + "\n";
    // Only the start is compared, because a later line may have a warning of its own; what is left
    // over is checked next.
    EXPECT_TRUE(r.err.starts_with(expected)) << r.err;
    // A call that draws normally warns of nothing else: one warning a case, and the one a
    // later call of another entry earns.
    const std::string rest = r.err.substr(expected.size());
    if (c.afterWarning.empty()) {
      EXPECT_EQ(rest.find(": warning: "), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(rest, Path("with.bin.calls") + ":" + std::to_string(std::stoi(Lines(c.setup)) + 2) +
                          ": warning: " + c.afterWarning + "\n");
    }
    if (!c.checkPlanes) continue;
    // The newline is added only with a replacement, so an empty `instead` removes the line
    // altogether and leaves no blank one.
    const std::string other = c.setup + (c.instead.empty() ? "" : c.instead + "\n") + c.after;
    // Uses its own file name so that the first dump survives for the comparison. Its stderr is not
    // compared, since RestoreRegion still warns in this run, at another line number.
    const RunResult o = RenderWithPlanes(other, "without.bin");
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string with = ReadFile(Path("with.bin")), without = ReadFile(Path("without.bin"));
    // Four planes of 1024 x 768 / 8 = 98304 bytes. Without this check two missing or empty dumps
    // would compare equal and pass.
    ASSERT_EQ(with.size(), 4u * 98304);
    // Compared as a bool so that a failure prints this message and not two strings of 393216
    // bytes.
    EXPECT_TRUE(with == without) << "the refused call changed the screen";
  }
}

// The counterpart of the table: accepted forms of calls that are refused there, several right at
// the limit. 15 is the highest colour, `SetScale 1` needs no table, a maxLen of 0 is not negative,
// and the 8 x 1 bitmap turned by orientation 1 is given as 8 rows of 1 byte. A warning that is too
// eager fails here.
TEST_F(Warning, CallsTheDriverTakesWarnOfNothing) {
  const std::string script = std::string(kOpen) +
                             "SetColor 15\nSetScale 1\nSaveRegion 0 0 15 1\nRestoreRegion\n"
                             "CaptureRows 700 100 @info\nDrawBitmapRel bytes(FF) 8 1 10 10 7 0 1\n"
                             "DrawArc 500 400 600 300 600 500 80 9\nWideLine 100 500 400 600 9 1\n"
                             "DrawGrid 20\nTextCStr 0 \"A\" 10 10\nShowCursor 1 100 100\n"
                             "ShowCursor 0 0 0\nShowBanner\nCloseGraphics\n";
  // The -o matters: without an output the render would warn that nothing is written, and stderr
  // would not be empty.
  const RunResult r = Execute("render -q " + Quoted(Write("ok.calls", script)) + " -o ok.png");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// Each entry's warning for one reason is told once, however its words differ; another reason,
// or another entry, is told too. The repeats are counted at the end, and --all-warnings tells
// every one.
TEST_F(Warning, OncePerEntryAndReasonWithACountOfTheRepeats) {
  const std::string script = std::string(kOpen) +
                             "SetColor 16\nSetColor 17\nDrawGrid 0\nSetClipWindow 5 5 0 0\n"
                             "Line 0 0 1 1\nLine 0 0 2 2\nSetClipWindow 0 0 1023 767\n"
                             "RestoreRegion\nSetScale 3\nSetScale 0\n"
                             "DrawArc 500 400 600 300 400 500 80 9\n";
  const std::string path = Write("s.calls", script);
  const std::string p = path + ":";
  const std::string told =
      p +
      "4: warning: `SetColor 16` is ignored: a colour is 0 to 15 in the low byte; the colour "
      "stays 15\n" +
      p + "6: warning: `DrawGrid 0` draws nothing: the spacing must be 1 or more\n" + p +
      "8: warning: Line draws with an empty clip window, 5 5 0 0 (left past right): nothing can "
      "show\n" +
      p + "11: warning: `RestoreRegion` restores nothing: no region is saved\n" + p +
      "12: warning: `SetScale 3` is refused: no scale table is held (OpenGraphics or "
      "AllocBuffers allocates one for a maxScale other than 1): Scale stays 1\n" +
      p + "13: warning: `SetScale 0` is refused: a Scale of 0 is refused: Scale stays 1\n" + p +
      "14: warning: `DrawArc 500 400 600 300 400 500 80 9` draws nothing: its two rays lie on "
      "both sides of the vertical through the centre; an arc keeps to one half, so draw each "
      "half with a call of its own\n";
  const RunResult r = Execute("render -q " + Quoted(path) + " -o out.png");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, told +
                       "wd1024 render: 2 repeats of the warnings above are not shown "
                       "(--all-warnings shows every one)\n");
  const RunResult all = Execute("render -q --all-warnings " + Quoted(path) + " -o out.png");
  EXPECT_EQ(all.status, 0);
  std::string every = told;
  // The repeats go in where their lines fall in the script, 5 before 6 and 9 before 11, as
  // warnings come out in script order. With every warning shown there is no closing count.
  every.insert(every.find(p + "6:"),
               p + "5: warning: `SetColor 17` is ignored: a colour is 0 to 15 in the low byte; "
                   "the colour stays 15\n");
  every.insert(every.find(p + "11:"),
               p + "9: warning: Line draws with an empty clip window, 5 5 0 0 (left past right): "
                   "nothing can show\n");
  EXPECT_EQ(all.err, every);
  // trace tells them alike.
  const RunResult trace = Execute("trace " + Quoted(path) + " -o t.txt");
  EXPECT_EQ(trace.status, 0);
  EXPECT_EQ(trace.err, told +
                           "wd1024 trace: 2 repeats of the warnings above are not shown "
                           "(--all-warnings shows every one)\n");
  EXPECT_EQ(Execute("trace --all-warnings " + Quoted(path) + " -o t.txt").err, every);
}

// --expect is an output: a render that only compares warns of nothing, --werror included, and
// a marked name with its bars set by \~ warns of nothing either.
TEST_F(Warning, ExpectIsAnOutput) {
  const std::string script = Write("e.calls", std::string(kOpen) + "Text \"\\~RESET\\~\" 10 20\n");
  // Makes the picture that the loop compares with. Both loop runs need it, so a failure here ends
  // the test.
  ASSERT_EQ(Execute("render -q " + Quoted(script) + " -o ref.png").status, 0);
  // The --werror run would turn a stray warning into a failing status as well as a line on stderr.
  for (const char* flags : {"", " --werror"}) {
    SCOPED_TRACE(flags);
    const RunResult r = Execute("render -q " + Quoted(script) + " --expect ref.png" + flags);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Warning, QuietWerrorAndARenderThatWritesNothing) {
  // GetColor gives the script a result to print, besides the status of OpenGraphics, so that -q
  // has something to silence.
  const std::string good = Write("good.calls", std::string(kOpen) + "GetColor\nLine 0 0 9 9\n");
  const std::string bad = Write("bad.calls", std::string(kOpen) + ".png snap.png\nSetColor 99\n");
  struct Case {
    std::string args;
    int status;
    // The start of stdout, or, when empty, a demand that stdout be empty.
    std::string out;
    std::string err;
    std::vector<std::string> files;  // written besides the scripts
  };
  const std::string nothing =
      "wd1024 render: warning: nothing is written: give -o OUT.png, or put a .png line in the "
      "script\n";
  const std::string refused =
      bad +
      ":5: warning: `SetColor 99` is ignored: a colour is 0 to 15 in the low byte; the "
      "colour stays 15\n";
  // Having no output is itself a warning, so the good script ends with status 2 under --werror. In
  // the bad script the .png line counts as an output, and only the colour is warned of. trace
  // differs from render: with --werror it also returns 2, but t.txt is still written and no
  // closing --werror line is printed.
  const Case cases[] = {
      {"render " + Quoted(good), 0, "OpenGraphics -> 0\n", nothing, {}},
      {"render -q " + Quoted(good), 0, "", nothing, {}},
      {"render -q " + Quoted(good) + " -o a.png", 0, "", "", {"a.png"}},
      {"render -q " + Quoted(good) + " --frames f", 0, "", "", {"f"}},
      {"render --quiet " + Quoted(good) + " --werror",
       2,
       "",
       nothing + "wd1024 render: --werror: 1 warning, so nothing is written\n",
       {}},
      {"render -q " + Quoted(bad), 0, "", refused, {"snap.png"}},
      {"render -q " + Quoted(bad) + " -o b.png --werror",
       2,
       "",
       refused + "wd1024 render: --werror: 1 warning, so nothing is written\n",
       {}},
      {"trace " + Quoted(bad) + " -o t.txt --werror", 2, "", refused, {"t.txt"}},
      {"trace " + Quoted(good) + " -o t.txt --werror", 0, "", "", {"t.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // All cases share one directory, so the outputs of the case before must go or they would be
    // counted as this one's. `f` is what --frames leaves, and remove_all takes files, directories
    // and absent names alike.
    for (const char* f : {"a.png", "b.png", "snap.png", "t.txt", "f"}) fs::remove_all(Path(f));
    const RunResult r = Execute(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
    // Every string starts with the empty string, so the check above proves nothing for a quiet
    // case.
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(r.err, c.err);
    std::set<std::string> expected = {"good.calls", "bad.calls"};
    expected.insert(c.files.begin(), c.files.end());
    // Comparing whole sets catches an unexpected file as well as a missing one, which is how the
    // --werror cases show that nothing was written.
    EXPECT_EQ(Files(), expected);
  }
}

}  // namespace
}  // namespace wd::test
