// The call-script reader: what each token becomes, and the FILE:LINE message of each mistake.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tools/script/script.h"

namespace wd::tools {
namespace {

// A plain rendering of a parsed step, written independently of the reader: words as w:HHHH,
// placed memory as m: and its bytes, out-arguments as @name[size], raw pointers as p:SEG:OFF.
std::string Describe(const Step& step) {
  // The longest text written here is ".handshake A55B", 15 characters and the closing zero, so 32
  // bytes leave room. A longer format would be cut by snprintf at sizeof buf, not run past the
  // end, and would show up as a wrong description.
  char buf[32];
  std::string s;
  // get_if returns null unless the action holds that type, so at most one branch of this chain
  // runs. A directive with no branch here gives an empty description; a new one needs a branch
  // before kGood can tell its contents apart.
  if (const auto* c = std::get_if<Call>(&step.action)) {
    // The name comes from the catalogue row of the parsed slot, not from the script's text, so a
    // name resolved to the wrong slot prints as another entry. This relies on the catalogue's rows
    // standing in slot order.
    s = std::string(host::kEntryCatalog[c->slot].name);
    for (const Arg& a : c->args) {
      switch (a.form) {
        // Four hex digits show the word as the 16-bit entry gets it: -2 prints as w:FFFE and
        // -32768 as w:8000.
        case ArgForm::Number:
          std::snprintf(buf, sizeof buf, " w:%04X", a.word);
          s += buf;
          break;
        // The size printed is that of the memory set aside for the answer, so the table also pins
        // how much each kind of out-argument gets: 2 bytes for @cap, 1 for @st, 6 for @info_1.
        case ArgForm::Out:
          s += " @" + std::string(a.name) + "[" + std::to_string(a.memory.size()) + "]";
          break;
        case ArgForm::Raw:
          std::snprintf(buf, sizeof buf, " p:%04X:%04X", a.far.seg, a.far.off);
          s += buf;
          break;
        // Text, bytes(..) and words(..) all end here as the bytes to be placed, so the description
        // does not say which form wrote them. words(0Ch 1) and bytes(0C 00 01 00) both print m:0C
        // 00 01 00, low byte first.
        default:
          s += " m:";
          for (size_t i = 0; i < a.memory.size(); ++i) {
            // The space goes before each byte but the first, so the bytes follow "m:" directly and
            // no blank trails the last one. The expected strings are compared exactly and depend
            // on it.
            std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", a.memory[i]);
            s += buf;
          }
          break;
      }
    }
  } else if (const auto* h = std::get_if<HandshakeDirective>(&step.action)) {
    std::snprintf(buf, sizeof buf, ".handshake %04X", h->magic);
    s = buf;
  } else if (const auto* p = std::get_if<PngDirective>(&step.action)) {
    // The brackets show where the path begins and ends: a quoted "my file.png" must arrive with
    // its space and without its quotes.
    s = ".png [" + std::string(p->path) + "]";
    if (p->rows == PictureRows::Offscreen) s += " offscreen";
  } else if (const auto* d = std::get_if<DumpDirective>(&step.action)) {
    s = ".dump " + std::string(DumpKindName(d->kind)) + " [" + std::string(d->path) + "]";
  }
  return s;
}

// The steps of a script in memory as the run reads them: line, text and description.
struct ReadStep {
  // Both strings own their characters, because Steps returns these records after its reader and
  // script text are gone.
  int line;
  std::string text;
  std::string description;
};
// Runs a StepReader over a script held in memory and copies out each step before asking for the
// next. The text is declared before the reader, so it is destroyed after it.
std::vector<ReadStep> Steps(std::string_view script) {
  const std::unique_ptr<ScriptText> text = ScriptText::FromMemory(script, "t.calls");
  StepReader reader(*text, true);
  std::vector<ReadStep> steps;
  // Next returns null on a failure as well as at the end, and the loop does not ask which. A
  // script that stops early gives a shorter list, so callers compare the size before they index
  // it.
  while (const Step* s = reader.Next())
    steps.push_back({s->line, std::string(s->text), Describe(*s)});
  return steps;
}

// A script of one line, and what Describe must make of its single step.
struct GoodCase {
  const char* line;
  const char* expected;
};

// Numbers from -32768 to 65535 fold into 16 bits, so 65535 and -1 share FFFF, and -0x10 is 10000h
// - 10h = FFF0h. In the marked text \~\x41\"\\\~\~\~ the first \~ turns marking on, 41, 22 and 5C
// become C1, A2 and DC, the second turns it off, and the last two enclose nothing: three bytes,
// hence the leading 03.
const GoodCase kGood[] = {
    {"SetColor 12", "SetColor w:000C"},
    {"SetColor 0x0C", "SetColor w:000C"},
    {"SetColor 0XfF", "SetColor w:00FF"},
    {"SetColor 65535", "SetColor w:FFFF"},
    {"SetColor -1", "SetColor w:FFFF"},
    {"SetColor -32768", "SetColor w:8000"},
    {"SetColor -0x10", "SetColor w:FFF0"},
    // The h form the output prints in (capseg=9BFFh, HostMagic=A55Bh), read back as written.
    {"SetColor 0Ch", "SetColor w:000C"},
    {"SetColor 9BFFh", "SetColor w:9BFF"},
    {"SetColor -10H", "SetColor w:FFF0"},
    {"PlotPoints 1 words(0Ch 1)", "PlotPoints w:0001 m:0C 00 01 00"},
    {".handshake A55Ah", ".handshake A55A"},
    {"Line\t1  2\t3 -4", "Line w:0001 w:0002 w:0003 w:FFFC"},
    // A counted string for Text, a C string for TextCStr.
    {"Text \"R1\" 10 20", "Text m:02 52 31 w:000A w:0014"},
    {"TextCStr 1 \"R1\" 10 20", "TextCStr w:0001 m:52 31 00 w:000A w:0014"},
    {"Text \"\" 0 0", "Text m:00 w:0000 w:0000"},
    {"TextCStr 0 \"\" 0 0", "TextCStr w:0000 m:00 w:0000 w:0000"},
    // Escapes; the bytes reach the entry unchanged, a zero byte included.
    {R"(Text "a\\b\"c\x80\x00\xfF" 0 0)", "Text m:08 61 5C 62 22 63 80 00 FF w:0000 w:0000"},
    // \~ marks the characters up to the next \~: bit 7 set, escapes included.
    {R"(Text "a\~RS\~b" 0 0)", "Text m:04 61 D2 D3 62 w:0000 w:0000"},
    {R"(Text "\~\x41\"\\\~\~\~" 0 0)", "Text m:03 C1 A2 DC w:0000 w:0000"},
    {R"(StrokeText "\~\x01\~" 0 0 2)", "StrokeText m:01 81 w:0000 w:0000 w:0002"},
    {"Text \"a # b\" 0 0 # a comment", "Text m:05 61 20 23 20 62 w:0000 w:0000"},
    {"PlotPoints 1 words(100 -2 0x10)", "PlotPoints w:0001 m:64 00 FE FF 10 00"},
    {"PlotPoints 0 words(0 0)", "PlotPoints w:0000 m:00 00 00 00"},
    {"DrawBitmapRel bytes(0F a0 7) 1 2 3 4 5 6 7",
     "DrawBitmapRel m:0F A0 07 w:0001 w:0002 w:0003 w:0004 w:0005 w:0006 w:0007"},
    {"Text bytes(01 41) 0 0", "Text m:01 41 w:0000 w:0000"},
    {"OpenGraphics @cap 1 @st", "OpenGraphics @cap[2] w:0001 @st[1]"},
    {"CaptureRows 0 8 @info_1", "CaptureRows w:0000 w:0008 @info_1[6]"},
    {"GetScreenSize @w bytes(FF FF)", "GetScreenSize @w[2] m:FF FF"},
    {"Text a000:10 0 0", "Text p:A000:0010 w:0000 w:0000"},
    {"CloseGraphics#done", "CloseGraphics"},
    {".handshake 0xA55B", ".handshake A55B"},
    {".png out/a.png", ".png [out/a.png]"},
    {".png A.PNG", ".png [A.PNG]"},
    {".png off.png offscreen", ".png [off.png] offscreen"},
    {".png -", ".png [-]"},
    {".png /dev/null", ".png [/dev/null]"},
    {".png \"my file.png\"  # spaces", ".png [my file.png]"},
    {".dump planes p.bin", ".dump planes [p.bin]"},
    {".dump offscreen o.bin", ".dump offscreen [o.bin]"},
    {".dump capture c.bin", ".dump capture [c.bin]"},
    {".dump trace t.txt", ".dump trace [t.txt]"},
};

// Each line is read twice, as a real run does: ParseScript checks it and counts its steps, then
// Steps reads it again for the contents.
TEST(ScriptReader, GoodLines) {
  for (const GoodCase& c : kGood) {
    const ReadResult r = ParseScript(c.line, "t.calls");
    // gtest evaluates the streamed part only when the assertion fails, so errors[0] is not touched
    // for a line that parsed without errors.
    ASSERT_TRUE(r.ok()) << c.line << ": " << r.errors[0].Message();
    ASSERT_EQ(r.script.steps, 1u) << c.line;
    const std::vector<ReadStep> steps = Steps(c.line);
    ASSERT_EQ(steps.size(), 1u) << c.line;
    EXPECT_EQ(steps[0].description, c.expected) << c.line;
  }
}

TEST(ScriptReader, StepsKeepTheirLineAndTextWithoutComment) {
  const std::string script =
      "# heading\n\n   Line 1 2 3 4   # draw it\r\n\t\nSetColor 3\n.png \"x #1.png\" # shot";
  const ReadResult r = ParseScript(script, "s.calls");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.script.steps, 3u);
  // The .png line is a step but not a call, hence 3 steps and 2 calls.
  EXPECT_EQ(r.script.calls, 2u);
  EXPECT_EQ(r.script.file, "s.calls");
  const std::vector<ReadStep> steps = Steps(script);
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].line, 3);
  EXPECT_EQ(steps[0].text, "Line 1 2 3 4");
  EXPECT_EQ(steps[1].line, 5);
  EXPECT_EQ(steps[1].text, "SetColor 3");
  EXPECT_EQ(steps[2].line, 6);
  // The # inside the quotes belongs to the file name; the comment starts at the one after the
  // closing quote.
  EXPECT_EQ(steps[2].text, ".png \"x #1.png\"");
  EXPECT_TRUE(r.script.HasCalls());
  // The three bytes are the UTF-8 byte order mark, which must not become part of the first token.
  // The C++ escape \xBF ends at the S because S is no hex digit; an entry name starting with A to
  // F would be drawn into the escape, and the literal would have to be split.
  const std::vector<ReadStep> bom = Steps("\xEF\xBB\xBFSetColor 1\n");
  ASSERT_EQ(bom.size(), 1u);
  EXPECT_EQ(bom[0].text, "SetColor 1");
  // This script writes a picture but dumps no trace; the next line shows that one .dump trace is
  // enough to turn the answer.
  EXPECT_FALSE(r.script.UsesTrace());
  EXPECT_TRUE(ParseScript("CloseGraphics\n.dump trace t", "s").script.UsesTrace());
  EXPECT_FALSE(ParseScript(".png a.png\n# x", "s").script.HasCalls());
}

// The line is a std::string because some cases are built at run time, such as the one of 256 x's.
// The reason leaves out the file and line prefix, which the test adds.
struct BadCase {
  std::string line;
  std::string reason;
};

// Malformed and too large are separate mistakes: 0xCh carries both hex marks and is a bad number,
// while 10000h is well formed but is 65536, one past the top. A string of digits too long for any
// integer type must also come out as out of range, not wrap into it. The 256 x's exceed a counted
// string by one, since its length has to fit in one byte.
const BadCase kBad[] = {
    {"Foo 1", "unknown entry `Foo`"},
    {"line 1 2 3 4", "unknown entry `line` (did you mean `Line`?)"},
    {"\"Line\" 1 2 3 4", "a line starts with an entry name or a directive, not `\"Line\"`"},
    {"Line 1 2 3", "Line takes 4 arguments (x0 y0 x1 y1), got 3"},
    {"CloseGraphics 1", "CloseGraphics takes no arguments, got 1"},
    {"SetColor 1 2", "SetColor takes 1 argument (colour), got 2"},
    {"SetColor 12a",
     "bad number `12a` (argument 1 of SetColor)"
     ": a number is decimal, 0x hexadecimal or hexadecimal ending in h (12, 0x0C, 0Ch)"},
    {"SetColor 0x",
     "bad number `0x` (argument 1 of SetColor)"
     ": a number is decimal, 0x hexadecimal or hexadecimal ending in h (12, 0x0C, 0Ch)"},
    {"SetColor 1.5",
     "bad number `1.5` (argument 1 of SetColor)"
     ": a number is decimal, 0x hexadecimal or hexadecimal ending in h (12, 0x0C, 0Ch)"},
    {"SetColor 0xCh",
     "bad number `0xCh` (argument 1 of SetColor)"
     ": a number is decimal, 0x hexadecimal or hexadecimal ending in h (12, 0x0C, 0Ch)"},
    {"SetColor h",
     "bad number `h` (argument 1 of SetColor)"
     ": a number is decimal, 0x hexadecimal or hexadecimal ending in h (12, 0x0C, 0Ch)"},
    {"SetColor 1G0h",
     "bad number `1G0h` (argument 1 of SetColor)"
     ": a number is decimal, 0x hexadecimal or hexadecimal ending in h (12, 0x0C, 0Ch)"},
    {"SetColor 10000h", "number `10000h` is out of range -32768..65535 (argument 1 of SetColor)"},
    {"SetColor +3",
     "bad number `+3` (argument 1 of SetColor)"
     ": a number is decimal, 0x hexadecimal or hexadecimal ending in h (12, 0x0C, 0Ch)"},
    {"SetColor 65536", "number `65536` is out of range -32768..65535 (argument 1 of SetColor)"},
    {"SetColor -32769", "number `-32769` is out of range -32768..65535 (argument 1 of SetColor)"},
    {"Line 0 0 0 99999999999999999999999",
     "number `99999999999999999999999` is out of range -32768..65535 (argument 4 of Line)"},
    {"SetColor 0x10000", "number `0x10000` is out of range -32768..65535 (argument 1 of SetColor)"},
    {"SetColor \"x\"", "expected a number, not `\"x\"` (argument 1 of SetColor)"},
    {"SetColor @c", "expected a number, not `@c` (argument 1 of SetColor)"},
    {"SetColor A000:0000", "expected a number, not `A000:0000` (argument 1 of SetColor)"},
    {"SetColor words(1)", "expected a number, not `words(1)` (argument 1 of SetColor)"},
    {"Text \"abc 0 0", "unterminated text: a \" is missing"},
    {"Text \"abc\\", "unterminated text: a \" is missing"},
    {"Text \"a\\n\" 0 0",
     "bad escape `\\n` in text: use \\\\, \\\", \\xNN or \\~ (marks up to the next \\~)"},
    {R"(Text "\~RESET" 0 0)", "a \\~ is not closed: the marked characters end at a second \\~"},
    {"Text \"\\x4\" 0 0", "bad escape in text: \\x takes two hex digits"},
    {"Text \"\\xG0\" 0 0", "bad escape in text: \\x takes two hex digits"},
    {"Text \"\xC3\xA9\" 0 0", "byte C3h in text: write it as \\xC3"},
    {"Text \"a\tb\" 0 0", "byte 09h in text: write it as \\x09"},
    {"Text \"ab\"c 0 0", "unexpected `c` after the closing \""},
    {"Text \"" + std::string(256, 'x') + "\" 0 0",
     "a counted string holds at most 255 bytes, this one has 256 (argument 1 of Text)"},
    {"PlotPoints 2 \"ab\"", "text given for a point list (argument 2 of PlotPoints)"},
    {"OpenGraphics \"ab\" 1 @s", "text given for an out-word (argument 1 of OpenGraphics)"},
    {"PlotPoints 2 words(1 x)",
     "bad number `x` in words(..) (argument 2 of PlotPoints)"
     ": a number is decimal, 0x hexadecimal or hexadecimal ending in h (12, 0x0C, 0Ch)"},
    {"PlotPoints 2 words(1 70000)",
     "number `70000` is out of range -32768..65535 in words(..) (argument 2 of PlotPoints)"},
    {"PlotPoints 2 words(1 2", "unterminated words(..): a ) is missing"},
    {"PlotPoints 2 words(1 2)x", "unexpected `x` after words(..)"},
    {"DrawBitmapRel bytes(1FF) 1 2 3 4 5 6 7",
     "bad byte `1FF` in bytes(..): write each as hex, 00 to FF (argument 1 of DrawBitmapRel)"},
    {"DrawBitmapRel bytes(0x1) 1 2 3 4 5 6 7",
     "bad byte `0x1` in bytes(..): write each as hex, 00 to FF (argument 1 of DrawBitmapRel)"},
    {"PlotPoints 2 @p",
     "@name marks an out-argument, but this is a point list (argument 2 of PlotPoints)"},
    {"OpenGraphics @ 1 @s",
     "bad out-argument name `@`: use letters, digits and _ (argument 1 of OpenGraphics)"},
    {"OpenGraphics @1x 1 @s",
     "bad out-argument name `@1x`: use letters, digits and _ (argument 1 of OpenGraphics)"},
    {"Text A000:G 0 0",
     "bad far pointer `A000:G`: write SEG:OFF in hex, as A000:0000 (argument 1 of Text)"},
    {"Text 12345:0 0 0",
     "bad far pointer `12345:0`: write SEG:OFF in hex, as A000:0000 (argument 1 of Text)"},
    {"Text 12 0 0",
     "`12` is no far pointer: a counted string is given as \"text\", bytes(..), words(..) or "
     "SEG:OFF (argument 1 of Text)"},
    {"CaptureRows 0 1 info",
     "`info` is no far pointer: an out-CaptureInfo is given as @name, bytes(..), words(..) or "
     "SEG:OFF (argument 3 of CaptureRows)"},
    {"DrawBitmapRel bytes(" +
         [] {
           // Three characters for each byte make about 180000 characters, well under the limit of
           // 1048576 for a line, so the case reaches the check on host memory instead of the one
           // on line length.
           std::string s;
           for (int i = 0; i < 60000; ++i) s += "00 ";
           return s;
         }() +
         ") 1 2 3 4 5 6 7",
     "the arguments need 60000 bytes of host memory, more than the 57088 there are"},
    {".foo 1", "unknown directive `.foo` (there are .handshake, .png, .dump, .machine, .pause)"},
    {".handshake", "usage: .handshake MAGIC"},
    {".handshake 1 2", "usage: .handshake MAGIC"},
    {".handshake x",
     "bad number `x` (the HostMagic of .handshake)"
     ": a number is decimal, 0x hexadecimal or hexadecimal ending in h (12, 0x0C, 0Ch)"},
    {".png", "usage: .png FILE [offscreen]"},
    {".png a b", "usage: .png FILE [offscreen]"},
    {".png \"\"", ".png needs a file name"},
    {".png words(1)", "bad file name `words(1)` for .png"},
    {".png a.png b", "usage: .png FILE [offscreen]"},
    {".png shot.txt",
     "a PNG's file name ends in .png (or names a device, a FIFO or -), not `shot.txt`"},
    {".png shot", "a PNG's file name ends in .png (or names a device, a FIFO or -), not `shot`"},
    {".dump pixels x", "unknown dump `pixels`: use planes, offscreen, capture or trace"},
    {".dump trace", "usage: .dump planes|offscreen|capture|trace FILE"},
    // A repeated out-argument name would print two values under one name.
    {"OpenGraphics @s 1 @s",
     "the out-argument name `@s` is given twice in one call (argument 3 of OpenGraphics)"},
    // Messages show control bytes escaped, so that a carriage return cannot hide the token,
    // and cut a long token after 60 characters.
    {"\rFoo 1", "unknown entry `\\x0DFoo`"},
    {"Foo\x1B[2J 1", "unknown entry `Foo\\x1B[2J`"},
    {"SetColor " + std::string(100, '9'),
     "number `" + std::string(60, '9') +
         "...` is out of range -32768..65535 (argument 1 of SetColor)"},
    {"Text " + std::string(70, 'x') + " 0 0",
     "`" + std::string(60, 'x') +
         "...` is no far pointer: a counted string is given as \"text\", bytes(..), words(..) or "
         "SEG:OFF (argument 1 of Text)"},
    {"SetColor" +
         [] {
           // About 200000 characters, again under the line limit. The message must give the full
           // count of 100000, so counting may not stop at the first argument too many.
           std::string s;
           for (int i = 0; i < 100000; ++i) s += " 1";
           return s;
         }(),
     "SetColor takes 1 argument (colour), got 100000"},
    {std::string(kMaxLineBytes + 1, 'x'),
     "the line is longer than 1048576 bytes, the most a line may hold"},
};

// Every case must give exactly one error, even where a line has more than one thing wrong with it.
TEST(ScriptReader, BadLinesGiveFileLineAndReason) {
  for (const BadCase& c : kBad) {
    const ReadResult r = ParseScript("# first line\n" + c.line + "\n", "dir/bad.calls");
    ASSERT_EQ(r.errors.size(), 1u) << c.line;
    EXPECT_EQ(r.errors[0].Message(), "dir/bad.calls:2: " + c.reason) << c.line;
    // A rejected line must not be counted as a step.
    EXPECT_EQ(r.script.steps, 0u) << c.line;
  }
}

// An error does not end the check: the lines after it are still read, so both mistakes are
// reported with their own line numbers and the two SetColor lines still count as steps.
TEST(ScriptReader, EveryBadLineIsReportedAndGoodOnesKept) {
  const ReadResult r = ParseScript("SetColor 1\nFoo\nSetColor 2\nLine 1\n", "m.calls");
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(r.errors[0].Message(), "m.calls:2: unknown entry `Foo`");
  EXPECT_EQ(r.errors[1].Message(), "m.calls:4: Line takes 4 arguments (x0 y0 x1 y1), got 1");
  EXPECT_EQ(r.script.steps, 2u);
}

// Builds a valid line for each catalogue entry from its argument kinds alone, so an entry added to
// the catalogue is tested without a change here, provided the switch has a fitting argument for
// its kinds.
TEST(ScriptReader, EveryCatalogEntryIsKnownByItsName) {
  for (const host::EntryInfo& e : host::kEntryCatalog) {
    std::string line(e.name);
    for (uint8_t i = 0; i < e.argCount; ++i) {
      switch (e.args[i]) {
        case host::ArgKind::Word:
        case host::ArgKind::Int:
          line += " 1";
          break;
        case host::ArgKind::CountedString:
        case host::ArgKind::CString:
          // The same token serves both string kinds; whether it gets a count in front or a zero
          // behind is decided by the entry's argument kind.
          line += " \"x\"";
          break;
        case host::ArgKind::OutWord:
        case host::ArgKind::OutByte:
        case host::ArgKind::OutCaptureInfo:
          // The o in front is needed as well as the index: a name may not start with a digit.
          line += " @o" + std::to_string(i);  // each out-argument of a call has a name of its own
          break;
        // Kinds not named above land here, so a new kind that cannot be given as four bytes needs
        // a case of its own.
        default:
          // A point list's base point is read whatever the count: four bytes.
          line += " bytes(00 00 00 00)";
          break;
      }
    }
    const ReadResult r = ParseScript(line, "c");
    ASSERT_TRUE(r.ok()) << line << ": " << r.errors[0].Message();
    // The text is kept in a variable because the reader works on it by reference; the step is used
    // while both are still alive.
    const std::unique_ptr<ScriptText> text = ScriptText::FromMemory(line, "c");
    StepReader reader(*text);
    const Step* step = reader.Next();
    ASSERT_NE(step, nullptr);
    // std::get throws if the line was read as something other than a call, and value() throws if
    // FindSlot does not know the name; gtest reports either as a failure of this test.
    EXPECT_EQ(std::get<Call>(step->action).slot, host::FindSlot(e.name).value());
  }
}

// The run reads the script a second time: what it runs must be what was checked.
TEST(ScriptReader, AScriptChangedAfterItsCheckIsNotRun) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time from using each other's file.
  const std::string path =
      (fs::temp_directory_path() / ("wd1024_changed_" + std::to_string(::getpid()) + ".calls"))
          .string();
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before Open looks at it.
  std::ofstream(path) << "SetColor 1\nSetColor 2\n";
  ScriptError error;
  const std::unique_ptr<ScriptText> text = ScriptText::Open(path, error);
  ASSERT_NE(text, nullptr) << error.Message();
  // The check has to pass first, so that the refusal below can come only from the change. Its
  // callback turns any reported mistake into a test failure with the message.
  EXPECT_TRUE(Check(*text, [](const ScriptError& e) { ADD_FAILURE() << e.Message(); }).ok());
  {
    // Another size and time stamp; the contents of line 1 read as before.
    std::ofstream(path, std::ios::app) << "Bogus\n";
  }
  StepReader steps(*text);
  EXPECT_EQ(steps.Next(), nullptr);
  // Error is what tells this null from the one at the end of a script. It is asserted before its
  // message is read through the pointer.
  ASSERT_NE(steps.Error(), nullptr);
  EXPECT_EQ(steps.Error()->Message(),
            path + ": the script changed while it was read; nothing was written");
  fs::remove(path);
}

// With no line to point at, the message goes from the path straight to the reason, without a line
// number.
TEST(ScriptReader, UnreadableFileIsOneErrorWithoutLine) {
  const ReadResult missing = ReadScriptFile("/nonexistent/dir/x.calls");
  ASSERT_EQ(missing.errors.size(), 1u);
  EXPECT_EQ(missing.errors[0].Message(),
            "/nonexistent/dir/x.calls: cannot read: No such file or directory");
  // A directory does exist, so the system's text for a missing file would not fit; it gets a
  // reason of its own.
  const ReadResult dir = ReadScriptFile("/");
  ASSERT_EQ(dir.errors.size(), 1u);
  EXPECT_EQ(dir.errors[0].Message(), "/: cannot read: it is a directory");
}

}  // namespace
}  // namespace wd::tools
