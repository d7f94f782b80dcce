// The replayer: scripts run through the host harness, results and out-arguments printed, the
// screen as a PNG decoded back with libpng, and the dumps.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/entry_table.h"
#include "support/png_decode.h"
#include "tools/output/file_output.h"
#include "tools/output/png_writer.h"
#include "tools/script/replay.h"
#include "tools/script/script.h"

namespace wd::tools {
namespace {

using test::DecodedPng;
using test::DecodePng;

// A script in memory, checked, and a replayer that runs it a step at a time, as the command
// line does.
class ScriptRun {
 public:
  // Members are initialised in the order they are declared below, not in the order of this list.
  // Options() reads summary_ and steps_ reads *text_, so both must stay declared ahead of the
  // members that use them.
  ScriptRun(const std::string& script, OutputSink& out)
      : text_(ScriptText::FromMemory(script, "t.calls")),
        summary_(ParseScript(script, "t.calls").script),
        replayer_("t.calls", out, Options(summary_)),
        steps_(*text_) {
    // A constructor cannot use the ASSERT macros, which return from the function, so a script that
    // fails the check is reported and construction goes on.
    EXPECT_TRUE(summary_.ok()) << script;
  }
  bool Done() { return steps_.Peek() == nullptr; }
  // Shows the waiting step without running it or moving on. It dereferences the reader's pointer,
  // so call it only while Done() is false.
  const Step& Next() { return *steps_.Peek(); }
  // Runs the waiting step and only then moves the reader and the count. If Run() throws, neither
  // has changed and Position() still tells how many steps succeeded. Needs Done() to be false.
  StepOutcome RunNext() {
    const Step* step = steps_.Peek();
    EXPECT_NE(step, nullptr);
    StepOutcome o = replayer_.Run(*step);
    steps_.Next();
    ++position_;
    return o;
  }
  size_t Position() const { return position_; }  // steps run
  size_t StepCount() const { return summary_.steps; }
  // Starts from the current position, so it can finish a script whose first steps were run by
  // RunNext(). The callback is called after each step and before the next, while the machine is
  // still as that step left it.
  void RunAll(const std::function<void(const StepOutcome&)>& each = {}) {
    while (!Done()) {
      const StepOutcome o = RunNext();
      if (each) each(o);
    }
  }
  machine::Pc& pc() { return replayer_.pc(); }
  host::Harness& host() { return replayer_.host(); }
  bool HandshakeDone() const { return replayer_.HandshakeDone(); }

 private:
  // Static because it is called while the object is still being built. Whether to trace is settled
  // from the whole script beforehand: a trace dump on the last line needs the port writes of the
  // calls above it.
  static ReplayOptions Options(const ScriptSummary& s) {
    ReplayOptions o;
    o.keepTrace = s.UsesTrace();
    return o;
  }
  std::unique_ptr<ScriptText> text_;
  ScriptSummary summary_;
  Replayer replayer_;
  StepReader steps_;
  size_t position_ = 0;
};

// A missing file fails the test but not fatally, and the caller gets an empty vector. That vector
// is static because it is returned by reference.
const std::vector<uint8_t>& FileIn(const MemoryOutput& out, const std::string& path) {
  for (const auto& f : out.Files())
    if (f.first == path) return f.second;
  static const std::vector<uint8_t> kNone;
  ADD_FAILURE() << "no file " << path;
  return kNone;
}

// Expected image: colour 0 everywhere but at the listed pixels.
std::vector<uint8_t> ImageWith(const std::map<std::pair<int, int>, uint8_t>& lit) {
  // The keys are (x, y): the pixel (512, 384) is at 384 * 1024 + 512 = 393728.
  std::vector<uint8_t> img(1024 * 768, 0);
  for (const auto& [xy, c] : lit) img[xy.second * 1024 + xy.first] = c;
  return img;
}

constexpr char kPlotPrelude[] =
    "OpenGraphics @cap 1 @status\n"
    "SetClipWindow 0 0 1023 767\n"
    "SetOrigin 0 0\n";

TEST(Replay, ScreenBecomesAPalettedPngWithTheColourIndices) {
  MemoryOutput out;
  ScriptRun r(std::string(kPlotPrelude) +
                  "SetColor 9\n"
                  "PlotPoints 3 words(0 0 1023 0 0 767)\n"  // base (0, 0), then offsets
                  "SetColor 6\n"
                  "PlotPoints 1 words(512 384)\n"
                  ".png mid.png\n"
                  "SetColor 15\n"
                  "PlotPoints 1 words(1023 767)\n"
                  ".png end.png\n",
              out);
  r.RunAll();

  const DecodedPng mid = DecodePng(FileIn(out, "mid.png"));
  ASSERT_TRUE(mid.ok);
  EXPECT_EQ(mid.width, 1024u);
  EXPECT_EQ(mid.height, 768u);
  // Sixteen colours fit in four bits a pixel; the decoder gives them back as one index per byte.
  EXPECT_EQ(mid.bitDepth, 4);
  EXPECT_EQ(mid.colorType, PNG_COLOR_TYPE_PALETTE);
  // Listed by colour number, so the order matters as much as the values. Colour 6 is brown, with
  // half the green that plain dark yellow would have.
  const std::vector<Rgb> ega = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
  EXPECT_EQ(mid.palette, ega);
  // The list's third pair, 0 767, lights (0, 767) and not (1023, 767), so each offset counts from
  // the base point and not from the point before it.
  EXPECT_EQ(mid.indices, ImageWith({{{0, 0}, 9}, {{1023, 0}, 9}, {{0, 767}, 9}, {{512, 384}, 6}}));

  const DecodedPng end = DecodePng(FileIn(out, "end.png"));
  ASSERT_TRUE(end.ok);
  EXPECT_EQ(
      end.indices,
      ImageWith({{{0, 0}, 9}, {{1023, 0}, 9}, {{0, 767}, 9}, {{512, 384}, 6}, {{1023, 767}, 15}}));
}

TEST(Replay, PrintsResultsAndOutArguments) {
  MemoryOutput out;
  ScriptRun r(
      "OpenGraphics @cap 1 @status\n"
      "GetScreenSize @w @h\n"
      "SetColor 5\n"
      "GetColor\n"
      "GetCaptureBuffer\n"
      "CaptureRows 0 1 @info\n"
      "GetScale\n"
      "CloseGraphics\n"
      "GetCaptureBuffer\n",
      out);
  std::ostringstream printed;
  // Seven steps, up to and including GetScale. The buffer has to be asked for its segment before
  // CloseGraphics runs, since afterwards GetCaptureBuffer gives 0000:0000.
  for (int i = 0; i < 7; ++i) PrintOutcome(r.RunNext(), printed);
  // The buffer's segment, as the entry tells a host.
  const uint16_t seg = r.host().Invoke(Slot::GetCaptureBuffer).dx;
  // Zero is also the answer when no buffer is held, and with it the expected text below would
  // prove nothing.
  ASSERT_NE(seg, 0);
  r.RunAll([&](const StepOutcome& o) { PrintOutcome(o, printed); });
  char expected[512];
  // SetColor and CloseGraphics add no line. The screen size comes out as the largest coordinates,
  // 1023 and 767, and the 128 after the info pointer is the bytes in one row, 1024 / 8.
  std::snprintf(expected, sizeof expected,
                "OpenGraphics -> 0\ncap=%04Xh\nstatus=0\nw=1023\nh=767\nGetColor -> 5\n"
                "GetCaptureBuffer -> %04X:0000\ninfo=%04X:0000,128\nGetScale -> 1\n"
                "GetCaptureBuffer -> 0000:0000\n",
                seg, seg, seg);
  EXPECT_EQ(printed.str(), expected);
}

TEST(Replay, FormatsEachValueKind) {
  using host::ArgKind;
  using host::ResultKind;
  // A word is printed unsigned, and the second value is ignored for it.
  EXPECT_EQ(FormatResult(ResultKind::Word, {0xFFFF, 0x1234}), "65535");
  // 1234h keeps 34h, which is 52.
  EXPECT_EQ(FormatResult(ResultKind::Byte, {0x1234, 0}), "52");  // the low half only
  // The offset is the first value and the segment the second, but the segment is printed first.
  EXPECT_EQ(FormatResult(ResultKind::FarPointer, {0x0010, 0x9BFF}), "9BFF:0010");
  // Out-arguments are raw bytes, low byte first: 34 12 is 1234h, or 4660.
  EXPECT_EQ(FormatOut({"w", ArgKind::OutWord, {}, {0x34, 0x12}}), "w=4660");
  // The last field marks a segment, which turns the output from decimal to hexadecimal with an h.
  EXPECT_EQ(FormatOut({"c", ArgKind::OutWord, {}, {0xFF, 0x9B}, true}), "c=9BFFh");
  EXPECT_TRUE(IsSegmentName("capSeg"));
  EXPECT_FALSE(IsSegmentName("maxX"));
  EXPECT_EQ(FormatOut({"s", ArgKind::OutByte, {}, {0xFE}}), "s=254");
  // Six bytes make three words: offset 0010h, segment 9BFFh and the count 0080h, which is 128.
  EXPECT_EQ(FormatOut({"i", ArgKind::OutCaptureInfo, {}, {0x10, 0x00, 0xFF, 0x9B, 0x80, 0x00}}),
            "i=9BFF:0010,128");
  // The width decides the digits of the value: two for 8 bits, four for 16.
  EXPECT_EQ(FormatPortWrite({0x3C4, 8, 0x02}), "out8 3C4 02");
  EXPECT_EQ(FormatPortWrite({0x3CE, 16, 0x0F05}), "out16 3CE 0F05");
}

TEST(Replay, DefaultHandshakeRunsBeforeTheFirstCallOnly) {
  MemoryOutput out;
  ScriptRun r(".png before.png\nSetColor 1\nSetColor 2\n", out);
  // A snapshot is a directive and not a call, so it leaves the handshake undone.
  EXPECT_FALSE(r.RunNext().autoHandshake);
  EXPECT_FALSE(r.HandshakeDone());
  EXPECT_TRUE(r.RunNext().autoHandshake);
  EXPECT_FALSE(r.RunNext().autoHandshake);
  EXPECT_EQ(r.host().RecordWord(kRecordHostMagic), kDefaultHostMagic);
  EXPECT_EQ(r.host().RecordWord(kRecordColorCount), 16);  // ColorCount, written for A55Ah
  // The default magic prints nothing on the console, unlike A55Bh in the next test.
  EXPECT_EQ(r.pc().dos.Console(), "");
}

TEST(Replay, HandshakeDirectiveSetsTheMagicAndPrintsItsResult) {
  MemoryOutput out;
  ScriptRun r(".handshake 0xA55B\nSetColor 1\n", out);
  const StepOutcome h = r.RunNext();
  ASSERT_TRUE(h.handshake.has_value());
  // E42h in decimal: 14 * 256 + 4 * 16 + 2.
  EXPECT_EQ(*h.handshake, 3650);
  // The result, then the InterfaceRecord: the table's far address in the driver's code segment.
  char table[32];
  // The address is asked of the host, so the test does not depend on where the driver was loaded.
  std::snprintf(table, sizeof table, "EntryTablePtr=%04X:%04X", r.host().CodeSeg(),
                r.host().EntryTable().off);
  EXPECT_EQ(h.printed, (std::vector<std::string>{".handshake -> E42h", "DriverCode=13", table,
                                                 "HostMagic=A55Bh", "ColorCount=16"}));
  EXPECT_FALSE(h.console.empty());  // A55Bh prints the notice
  EXPECT_EQ(h.console, r.pc().dos.Console());
  // A handshake made by the script takes the place of the automatic one.
  EXPECT_FALSE(r.RunNext().autoHandshake);
  EXPECT_EQ(r.host().RecordWord(kRecordHostMagic), kHostMagicAnnounced);
}

TEST(Replay, StepsRunOneAtATimeWithTheirCost) {
  MemoryOutput out;
  ScriptRun r("OpenGraphics @c 1 @s\nCaptureRows 0 1 @i\n.png x.png\n", out);
  EXPECT_EQ(r.StepCount(), 3u);
  EXPECT_EQ(r.Position(), 0u);
  const StepOutcome open = r.RunNext();
  // rows 0-767 cleared, one byte a write, after the probe's three writes of the second bank
  EXPECT_EQ(open.cost.windowWrites, 98307u);
  EXPECT_EQ(r.Position(), 1u);
  // Looking at the step does not run it: the position stays at 1 until the next RunNext().
  EXPECT_EQ(r.Next().line, 2);
  EXPECT_EQ(r.Next().text, "CaptureRows 0 1 @i");
  const StepOutcome capture = r.RunNext();
  EXPECT_EQ(capture.cost.windowReads, 4u * 128);  // each byte of the row once per plane
  EXPECT_EQ(capture.cost.windowWrites, 0u);
  EXPECT_FALSE(r.Done());
  EXPECT_EQ(r.RunNext().cost.portWrites, 0u);
  EXPECT_TRUE(r.Done());
  EXPECT_FALSE(r.pc().adapter.Tracing());  // no trace dump in the script
}

TEST(Replay, DumpsPlanesOffscreenAndCapture) {
  MemoryOutput out;
  ScriptRun r(std::string(kPlotPrelude) +
                  "SetColor 4\n"
                  "PlotPoints 1 words(9 1)\n"  // plane 2, byte 129, bit 6
                  "CaptureRows 0 2 @i\n"
                  ".dump capture cap.bin\n"
                  ".dump planes planes.bin\n"
                  ".dump offscreen off.bin\n",
              out);
  // 18000h is 98304, the first byte after the 768 visible rows of 128 bytes, so the value belongs
  // at offset 5 of plane 2's off-screen part. It is set before the first step because the open is
  // what it has to outlast.
  r.pc().adapter.SetPlaneByte(2, 0x18000 + 5, 0xAB);  // off-screen memory survives the open
  r.RunAll();

  std::vector<uint8_t> planes(4 * 98304, 0);
  // The planes follow one another in the dump, 98304 bytes each. Colour 4 has only bit 2 set, so
  // only plane 2 changes. Pixel (9, 1) is byte 1 * 128 + 9 / 8 = 129, and as the leftmost pixel is
  // bit 7, its bit is 6, or 40h.
  planes[2 * 98304 + 129] = 0x40;
  EXPECT_EQ(FileIn(out, "planes.bin"), planes);

  std::vector<uint8_t> offscreen(4 * (131072 - 98304), 0);
  offscreen[2 * 32768 + 5] = 0xAB;
  EXPECT_EQ(FileIn(out, "off.bin"), offscreen);

  const std::vector<uint8_t>& cap = FileIn(out, "cap.bin");
  // The dump is the whole buffer, however few rows were captured. Two rows fill 256 bytes, and
  // only those are compared below.
  ASSERT_EQ(cap.size(), 16384u);
  std::vector<uint8_t> rows(256, 0);
  // The captured row has the pixel's bit set although only plane 2 holds it. Row 1 follows row 0's
  // 128 bytes, so the offset is again 129.
  rows[129] = 0x40;
  EXPECT_EQ(std::vector<uint8_t>(cap.begin(), cap.begin() + 256), rows);
}

TEST(Replay, TraceDumpListsEveryPortWriteUnderItsCall) {
  MemoryOutput out;
  ScriptRun r(
      "OpenGraphics @c 1 @s\nSetColor 3\nCaptureRows 0 1 @i  # one row\n"
      ".dump trace t.txt\n",
      out);
  EXPECT_TRUE(r.pc().adapter.Tracing());  // on from the start
  // The adapter's log holds the writes of the last step run.
  std::vector<std::vector<std::string>> stepWrites;
  // The log must be copied after each step, before the next one replaces it. This gives a second
  // record of the writes, taken apart from the dump, to compare the file with.
  r.RunAll([&](const StepOutcome&) {
    stepWrites.emplace_back();
    for (const machine::PortWrite& w : r.pc().adapter.Trace())
      stepWrites.back().push_back(FormatPortWrite(w));
  });
  const std::vector<uint8_t>& bytes = FileIn(out, "t.txt");
  std::istringstream text(std::string(bytes.begin(), bytes.end()));
  // Each comment line names a call; the writes below it are that call's.
  std::vector<std::string> marks;
  std::vector<std::vector<std::string>> writes;
  for (std::string line; std::getline(text, line);) {
    if (line.starts_with("#")) {
      marks.push_back(line);
      writes.emplace_back();
    } else {
      // A write above the first comment line would belong to no call, and back() needs an entry to
      // exist.
      ASSERT_FALSE(writes.empty()) << line;
      writes.back().push_back(line);
    }
  }
  EXPECT_EQ(marks, (std::vector<std::string>{"# t.calls:1: OpenGraphics @c 1 @s",
                                             "# t.calls:2: SetColor 3",
                                             "# t.calls:3: CaptureRows 0 1 @i"}));
  ASSERT_EQ(writes.size(), 3u);
  // One more than in the file, because the callback also runs after the dump step.
  ASSERT_EQ(stepWrites.size(), 4u);
  for (size_t call = 0; call < 3; ++call) EXPECT_EQ(writes[call], stepWrites[call]) << marks[call];
  EXPECT_TRUE(stepWrites[3].empty());         // the dump itself writes no port
  EXPECT_GT(stepWrites[2].size(), 4u * 128);  // a plane select per read at least
}

TEST(Replay, CaptureDumpWithoutBufferFailsAtItsLine) {
  MemoryOutput out;
  ScriptRun r("SetColor 1\n\n.dump capture c.bin\n", out);
  r.RunNext();
  try {
    r.RunNext();
    FAIL() << "no error";
  } catch (const ReplayError& e) {
    EXPECT_STREQ(e.what(), "t.calls:3: no capture buffer is held");
    EXPECT_EQ(e.error().line, 3);
  }
  EXPECT_EQ(r.Position(), 1u);  // still before the failed step
  EXPECT_TRUE(out.Files().empty());
}

// Pointers written as SEG:OFF reach the entry as they are, so its results are found at that
// address in the machine's memory. They must still be there after the 400 calls that follow.
TEST(Replay, RawPointersPassThroughAndHostMemoryIsReusedPerCall) {
  MemoryOutput out;
  std::string script = "GetScreenSize 0050:0000 0050:0002\n";
  // Far more argument memory in total than the host's scratch area holds.
  std::string list = "words(";
  // 200 words are 400 bytes a call, so the 400 calls add up to 160,000 bytes, more than a 64 KB
  // segment. The script runs to its end only if each call uses the argument memory of the one
  // before again.
  for (int i = 0; i < 200; ++i) list += "0 ";
  list += ")";
  for (int i = 0; i < 400; ++i) script += "PlotPoints 0 " + list + "\n";
  ScriptRun r(script, out);
  r.RunAll();
  EXPECT_EQ(r.pc().memory.Read16(0x0050, 0), 1023);
  EXPECT_EQ(r.pc().memory.Read16(0x0050, 2), 767);
}

}  // namespace
}  // namespace wd::tools
