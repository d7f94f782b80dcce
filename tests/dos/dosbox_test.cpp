// The driver image under real DOS, in DOSBox: run from the prompt it prints its notice; loaded
// by the 16-bit host loader on a Paradise SVGA it draws a sheet whose rows 0-511 equal the
// native render byte for byte; on an S3 card, which has no mode 5Dh, OpenGraphics reports
// status 10 and leaves the text mode alone; and the loader stops on a bad file or a driver that
// breaks the calling convention with a message, not a crash.
//
// DOSBox's Paradise emulation stores PR0B but never maps it: once PR1 bit 3 is set the window
// stays on display bytes 0-FFFFh, so rows 512-767 cannot be compared there, and whatever the
// driver sends to them or to the off-screen area lands on rows 0-255. The sheets draw only in
// rows 0-511 and keep nothing off-screen, and the test checks that of the native render first.
//
// Skipped only when dosbox is not installed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driver/image.h"
#include "host/entry_catalog.h"
#include "machine/adapter.h"
#include "tests/dos/call_list.h"
#include "tests/dos/dosbox_runner.h"
#include "tools/replay.h"
#include "tools/script.h"

namespace wd::dos {
namespace {

constexpr uint32_t kRowBytes = machine::Adapter::kRowBytes;
constexpr uint32_t kWindowRows = 512;
constexpr uint32_t kWindowBytes = kRowBytes * kWindowRows;  // one plane as the loader reads it
constexpr uint32_t kVisibleBytes = kRowBytes * machine::Adapter::kHeight;
constexpr uint8_t kMode5D = 0x5D;
constexpr int kLoaderMaxExit = 4;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

uint16_t WordAt(const std::vector<uint8_t>& b, size_t i) {
  return static_cast<uint16_t>(b[i] | (b[i + 1] << 8));
}

// RESULT.BIN as the loader writes it.
struct LoaderResults {
  uint16_t imageSeg = 0, loadParas = 0, minExtra = 0, handshake = 0;
  std::array<uint16_t, 5> record{};
  uint16_t modeStart = 0, modeCalls = 0, modeClose = 0, calls = 0, planes = 0;
  std::vector<host::CallResult> perCall;
};

std::optional<LoaderResults> ParseResults(const std::vector<uint8_t>& b) {
  constexpr size_t kHead = 32;
  if (b.size() < kHead || WordAt(b, 0) != 1) return std::nullopt;
  LoaderResults r;
  r.imageSeg = WordAt(b, 2);
  r.loadParas = WordAt(b, 4);
  r.minExtra = WordAt(b, 6);
  r.handshake = WordAt(b, 8);
  for (size_t i = 0; i < 5; ++i) r.record[i] = WordAt(b, 10 + 2 * i);
  r.modeStart = WordAt(b, 20);
  r.modeCalls = WordAt(b, 22);
  r.modeClose = WordAt(b, 24);
  r.calls = WordAt(b, 26);
  r.planes = WordAt(b, 28);
  if (b.size() != kHead + 4u * r.calls) return std::nullopt;
  for (size_t i = 0; i < r.calls; ++i)
    r.perCall.push_back({WordAt(b, kHead + 4 * i), WordAt(b, kHead + 4 * i + 2)});
  return r;
}

// A script, checked, to be run natively and encoded for the loader.
using Script = std::unique_ptr<tools::ScriptText>;

Script Checked(Script script, const tools::ScriptError& openError) {
  if (!script) {
    ADD_FAILURE() << openError.Message();
    return tools::ScriptText::FromMemory("", openError.file);
  }
  tools::Check(*script, [](const tools::ScriptError& e) { ADD_FAILURE() << e.Message(); });
  return script;
}

Script ReadScript(const std::string& path) {
  tools::ScriptError error;
  Script script = tools::ScriptText::Open(path, error);
  return Checked(std::move(script), error);
}

Script ParseText(const std::string& text) {
  return Checked(tools::ScriptText::FromMemory(text, "inline.calls"), {});
}

CallList Encode(const Script& script) {
  EncodeResult r = EncodeCallList(*script);
  for (const tools::ScriptError& e : r.errors) ADD_FAILURE() << e.Message();
  return std::move(r.list);
}

// The same calls on the native build.
struct NativeRun {
  std::vector<tools::StepOutcome> calls;  // the outcomes of the call steps, in order
  std::vector<uint8_t> planes;            // rows 0-767, plane 0 first
};

NativeRun RunNative(const Script& script, const machine::PcConfig& pc = {}) {
  NativeRun n;
  tools::DiscardOutput sink;
  tools::ReplayOptions options;
  options.pc = pc;
  tools::Replayer replayer(script->Name(), sink, options);
  tools::StepReader steps(*script);
  tools::RunSteps(steps, replayer, [&](const tools::Step&, const tools::StepOutcome& o) {
    if (o.isCall) n.calls.push_back(o);
  });
  const machine::Adapter& a = replayer.pc().adapter;
  for (int p = 0; p < 4; ++p)
    for (uint32_t i = 0; i < kVisibleBytes; ++i) n.planes.push_back(a.PlaneByte(p, i));
  return n;
}

// What the loader left in the folder.
struct LoaderRun {
  std::optional<std::string> log;
  std::optional<LoaderResults> results;
  std::optional<std::vector<uint8_t>> planes;
  std::optional<std::vector<uint8_t>> data;
  int exitCode = 0;
};

class DosboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dosbox_ = FindDosbox();
    if (dosbox_.empty())
      GTEST_SKIP() << "dosbox is not installed (Debian package dosbox; scripts/install-deps.sh "
                      "installs it)";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::make_unique<DosboxFolder>(info->name());
  }
  void TearDown() override {
    if (folder_ && HasFailure()) {
      folder_->Keep();
      std::printf("DOSBox folder kept for a look: %s\n", folder_->Path().c_str());
    }
  }

  DosboxResult Run(const std::string& machine, const std::vector<std::string>& commands) {
    DosboxResult r = folder_->Run(dosbox_, machine, commands);
    EXPECT_TRUE(r.finished) << "DOSBox did not end within its time limit:\n" << r.output;
    return r;
  }

  // The loader with the image on `machine`: its log, results, planes and data back.
  LoaderRun RunLoader(const std::string& machine, const CallList& list) {
    folder_->Copy(WD_DOS_IMAGE, "WD1024.EXE");
    folder_->Copy(WDHOST_PATH, "WDHOST.EXE");
    folder_->Put("CALLS.BIN", list.bytes);
    std::vector<std::string> commands = {"WDHOST > LOG.TXT"};
    for (std::string& c : ExitCodeCommands("RC.TXT", kLoaderMaxExit)) commands.push_back(c);
    Run(machine, commands);
    LoaderRun r;
    r.log = folder_->GetText("LOG.TXT");
    if (const auto b = folder_->Get("RESULT.BIN")) r.results = ParseResults(*b);
    r.planes = folder_->Get("PLANES.BIN");
    r.data = folder_->Get("OUT.BIN");
    r.exitCode = ExitCodeOf(folder_->GetText("RC.TXT"));
    return r;
  }

  std::string dosbox_;
  std::unique_ptr<DosboxFolder> folder_;
};

// The handshake's record and result, as every host sees them.
void ExpectHandshake(const LoaderResults& r, uint16_t magic) {
  EXPECT_EQ(r.record[0], 13) << "DriverCode";
  EXPECT_EQ(r.record[2], r.imageSeg) << "the entry table lies in the image's code segment";
  EXPECT_EQ(r.record[3], magic) << "HostMagic is the host's";
  if (magic == 0xA55A || magic == 0xA55B) {
    EXPECT_EQ(r.record[4], 16) << "ColorCount";
  }
  // The resident size covers the whole loaded image: a host that trims the block to it keeps
  // every byte of code, data and stack.
  EXPECT_GE(r.handshake, r.loadParas + r.minExtra)
      << "resident size " << r.handshake << " paragraphs, the image needs " << r.loadParas << " + "
      << r.minExtra;
}

// Words that name a DOS segment (the capture buffer): where DOS puts a block differs between
// DOSBox and the stand-in PC, so they are compared as "one and the same segment throughout",
// every other result and out-argument byte exactly.
bool IsSegmentByte(const OutPlace& out, int slot, size_t byte) {
  if (out.kind == host::ArgKind::OutCaptureInfo) return byte == 2 || byte == 3;
  return out.kind == host::ArgKind::OutWord && (slot == static_cast<int>(Slot::OpenGraphics) ||
                                                slot == static_cast<int>(Slot::AllocBuffers));
}

// Results and out-arguments of every call, the DOS run's against the native run's.
void ExpectSameResults(const CallList& list, const LoaderRun& dos, const NativeRun& native) {
  ASSERT_TRUE(dos.results && dos.data);
  ASSERT_EQ(dos.results->perCall.size(), list.slots.size());
  ASSERT_EQ(native.calls.size(), list.slots.size());
  ASSERT_EQ(dos.data->size(), list.data.size());
  std::set<uint16_t> dosSegments, nativeSegments;
  for (size_t c = 0; c < list.slots.size(); ++c) {
    const std::string where = "call " + std::to_string(c + 1) + " (line " +
                              std::to_string(list.lines[c]) + ", " +
                              std::string(host::kEntryCatalog[list.slots[c]].name) + ")";
    const host::CallResult d = dos.results->perCall[c];
    const host::CallResult n = native.calls[c].result;
    switch (host::kEntryCatalog[list.slots[c]].result) {
      case host::ResultKind::Word:
        EXPECT_EQ(d.ax, n.ax) << where;
        break;
      case host::ResultKind::Byte:
        EXPECT_EQ(d.ax & 0xFF, n.ax & 0xFF) << where;
        break;
      case host::ResultKind::FarPointer:
        EXPECT_EQ(d.ax, n.ax) << where << ": offset";
        dosSegments.insert(d.dx);
        nativeSegments.insert(n.dx);
        break;
      case host::ResultKind::None:
        break;
    }
  }
  std::vector<size_t> nextOut(list.slots.size(), 0);
  for (const OutPlace& out : list.outs) {
    const std::vector<tools::OutValue>& outs = native.calls[out.call].outs;
    ASSERT_LT(nextOut[out.call], outs.size());
    const tools::OutValue& n = outs[nextOut[out.call]++];
    ASSERT_EQ(n.bytes.size(), out.size);
    const int slot = list.slots[out.call];
    for (size_t i = 0; i < out.size; i += 2) {
      const bool word = i + 1 < out.size;
      const uint16_t dv = word ? WordAt(*dos.data, out.offset + i) : (*dos.data)[out.offset + i];
      const uint16_t nv = word ? WordAt(n.bytes, i) : n.bytes[i];
      if (IsSegmentByte(out, slot, i)) {
        dosSegments.insert(dv);
        nativeSegments.insert(nv);
      } else {
        EXPECT_EQ(dv, nv) << "@" << out.name << " byte " << i << " of call " << out.call + 1;
      }
    }
  }
  // One buffer for the whole run, on either machine.
  EXPECT_LE(dosSegments.size(), 1u);
  EXPECT_EQ(dosSegments.size(), nativeSegments.size());
  EXPECT_EQ(dosSegments.count(0), 0u);
  EXPECT_EQ(nativeSegments.count(0), 0u);
}

TEST_F(DosboxTest, FromThePromptTheImagePrintsItsNoticeAndReturnsToDos) {
  folder_->Copy(WD_DOS_IMAGE, "WD1024.EXE");
  std::vector<std::string> commands = {"WD1024 > NOTICE.TXT"};
  for (std::string& c : ExitCodeCommands("RC.TXT", 255)) commands.push_back(c);
  commands.push_back("echo back> BACK.TXT");
  Run("svga_paradise", commands);
  std::string notice = kNotice;
  notice.pop_back();  // the "$" that ends the text for DOS is not printed
  EXPECT_EQ(folder_->GetText("NOTICE.TXT"), notice);
  EXPECT_EQ(ExitCodeOf(folder_->GetText("RC.TXT")), 0);
  EXPECT_TRUE(folder_->GetText("BACK.TXT")) << "DOS ran the next command";
}

TEST_F(DosboxTest, OnParadiseRows0To511OfTheSheetEqualTheNativeRender) {
  const Script script = ReadScript(WD_DOS_SHEET);
  const NativeRun native = RunNative(script);
  // What DOSBox cannot show must stay empty natively, or it would land on rows 0-255 there.
  for (int p = 0; p < 4; ++p)
    for (uint32_t i = kWindowBytes; i < kVisibleBytes; ++i)
      ASSERT_EQ(native.planes[p * kVisibleBytes + i], 0)
          << "the sheet draws in row " << i / kRowBytes << " of plane " << p;

  const CallList list = Encode(script);
  const LoaderRun dos = RunLoader("svga_paradise", list);
  ASSERT_EQ(dos.log, "WDHOST: " + std::to_string(list.slots.size()) + " calls replayed\r\n");
  EXPECT_EQ(dos.exitCode, 0);
  ASSERT_TRUE(dos.results);
  const LoaderResults& r = *dos.results;
  ExpectHandshake(r, list.hostMagic);
  EXPECT_EQ(r.modeCalls & 0xFF, kMode5D);
  EXPECT_EQ(r.modeClose, r.modeStart) << "CloseGraphics puts the text mode and page back";
  ExpectSameResults(list, dos, native);

  ASSERT_EQ(r.planes, 1);
  ASSERT_TRUE(dos.planes);
  ASSERT_EQ(dos.planes->size(), 4 * kWindowBytes);
  for (int p = 0; p < 4; ++p) {
    size_t differing = 0, first = 0;
    for (uint32_t i = 0; i < kWindowBytes; ++i) {
      if ((*dos.planes)[p * kWindowBytes + i] == native.planes[p * kVisibleBytes + i]) continue;
      if (differing++ == 0) first = i;
    }
    EXPECT_EQ(differing, 0u) << "plane " << p << ": first difference in row " << first / kRowBytes
                             << " at x " << (first % kRowBytes) * 8 << ": DOS "
                             << Hex((*dos.planes)[p * kWindowBytes + first], 2) << ", native "
                             << Hex(native.planes[p * kVisibleBytes + first], 2);
  }
}

TEST_F(DosboxTest, OnS3WithoutMode5DOpenGraphicsReportsStatus10AndKeepsTheTextMode) {
  const Script script = ParseText("OpenGraphics @cap 1 @status\n");
  machine::PcConfig noMode5D;
  noMode5D.hasMode5D = false;
  const NativeRun native = RunNative(script, noMode5D);
  const CallList list = Encode(script);
  const LoaderRun dos = RunLoader("svga_s3", list);
  ASSERT_EQ(dos.log, "WDHOST: 1 calls replayed\r\n");
  ASSERT_TRUE(dos.results && dos.data);
  const LoaderResults& r = *dos.results;
  ExpectHandshake(r, list.hostMagic);
  ASSERT_EQ(list.outs.size(), 2u);
  const OutPlace& status = list.outs[1];
  ASSERT_EQ(status.name, "status");
  EXPECT_EQ((*dos.data)[status.offset], 10);
  EXPECT_EQ(native.calls[0].outs[1].bytes[0], 10);
  EXPECT_EQ(r.modeStart, 0x0003) << "DOSBox starts in text mode 3, page 0";
  EXPECT_EQ(r.modeCalls, r.modeStart) << "the mode and page right after OpenGraphics";
  EXPECT_EQ(r.modeClose, r.modeStart);
  EXPECT_EQ(r.planes, 0);
}

// --- The loader's own checks ---

// A copy of `bytes` with the word at `at` set to `value`.
std::vector<uint8_t> WithWord(std::vector<uint8_t> bytes, size_t at, uint16_t value) {
  bytes.at(at) = static_cast<uint8_t>(value);
  bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
  return bytes;
}

struct BadInput {
  const char* what;
  std::vector<uint8_t> calls;
  std::vector<uint8_t> image;
  const char* message;  // the loader's line after "WDHOST: "
  int exitCode;
};

TEST_F(DosboxTest, TheLoaderStopsOnABadFileOrABrokenConventionWithAMessage) {
  // Three calls: SetColor 3 (one word), Text (a pointer into the data and two words) and
  // NopEntry18 (three words), on the stand-in image.
  const CallList good = Encode(ParseText("SetColor 3\nText \"AB\" 10 20\nNopEntry18 1 2 3\n"));
  const std::vector<uint8_t>& c = good.bytes;
  // Offsets in the file: the header, then SetColor's record (4 + 2 bytes) at 16, Text's (4 + 8)
  // at 22, NopEntry18's (4 + 6) at 34, the data (3 bytes) at 44.
  ASSERT_EQ(c.size(), 47u);
  const std::vector<uint8_t> e = ReadBytes(STANDIN_PATH);
  ASSERT_GT(e.size(), 64u);
  const size_t header = 16 * WordAt(e, 8);

  std::vector<uint8_t> truncated(c.begin(), c.end() - 1);
  std::vector<uint8_t> notMz = e;
  notMz[0] = 'X';
  std::vector<uint8_t> shortImage(e.begin(), e.begin() + static_cast<long>(e.size() / 2));
  // The one relocation entry (at 1Ch) moved past the load module's end.
  const std::vector<uint8_t> relocPast = WithWord(e, 0x1E, 0x1000);
  // NopEntry18 removes 4 bytes instead of its 6: its RETF 6 (CA 06 00) made RETF 4.
  std::vector<uint8_t> wrongPop = e;
  {
    const size_t entryTable = header + 7 + std::string(kNotice).size();
    ASSERT_LT(entryTable + 2 * 19, e.size());
    const size_t nop = header + WordAt(e, entryTable + 2 * 18);
    ASSERT_EQ(e.at(nop), 0xCA);
    ASSERT_EQ(WordAt(e, nop + 1), 6);
    wrongPop[nop + 1] = 4;
  }

  const std::vector<BadInput> cases = {
      {"a good list", c, e, "3 calls replayed", 0},
      {"no call list", WithWord(c, 0, 0x5A4D), e, "CASE.BIN: not a call list (WDCL, format 1)", 3},
      {"format 2", WithWord(c, 4, 2), e, "CASE.BIN: not a call list (WDCL, format 1)", 3},
      {"a section past one segment", WithWord(c, 12, 0xFFF1), e,
       "CASE.BIN: its header gives sections larger than 65520 bytes", 3},
      {"a byte short", truncated, e, "CASE.BIN: its size does not match its header", 3},
      {"one call fewer in the header", WithWord(c, 8, 2), e,
       "CASE.BIN: it holds 3 calls where its header gives 2", 3},
      {"slot 52", WithWord(c, 16, 0x0134), e, "CASE.BIN: call 1 names slot 52, there are 52", 3},
      {"a word short", WithWord(c, 16, 0x0008), e,
       "CASE.BIN: call 1 gives 0 argument words, slot 8 takes 1", 3},
      {"a pointer at the last word", WithWord(c, 24, 0x0008), e,
       "CASE.BIN: call 2 marks a far pointer that is not a segment and offset word pair", 3},
      {"two pointers overlapping", WithWord(c, 24, 0x0003), e,
       "CASE.BIN: call 2 marks a far pointer that is not a segment and offset word pair", 3},
      {"a pointer past the data", WithWord(c, 28, 4), e,
       "CASE.BIN: call 2 points past the call list data", 3},
      {"no MZ image", c, notMz, "CASE.EXE: not an MZ executable", 2},
      {"half an image", c, shortImage,
       "CASE.EXE: the MZ header gives a size the file does not have", 2},
      {"a relocation past the load module", c, relocPast,
       "CASE.EXE: a relocation lies outside the load module", 2},
      {"an entry that removes too little", c, wrongPop,
       "call 3 (slot 18) removed 4 bytes of arguments, not 6", 4},
  };
  folder_->Copy(WDHOST_PATH, "WDHOST.EXE");
  std::vector<std::string> commands;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string n = std::to_string(i);
    folder_->Put("CASE" + n + ".BIN", cases[i].calls);
    folder_->Put("CASE" + n + ".EXE", cases[i].image);
    commands.push_back("WDHOST CASE" + n + ".BIN CASE" + n + ".EXE > CASE" + n + ".TXT");
    for (std::string& cmd : ExitCodeCommands("CASE" + n + ".RC", kLoaderMaxExit))
      commands.push_back(cmd);
  }
  Run("svga_paradise", commands);
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string n = std::to_string(i);
    std::string expected = std::string("WDHOST: ") + cases[i].message + "\r\n";
    for (const char* name : {"CASE.BIN", "CASE.EXE"}) {
      const size_t at = expected.find(name);
      if (at != std::string::npos) expected.replace(at, 4, "CASE" + n);
    }
    EXPECT_EQ(folder_->GetText("CASE" + n + ".TXT"), expected) << cases[i].what;
    EXPECT_EQ(ExitCodeOf(folder_->GetText("CASE" + n + ".RC")), cases[i].exitCode) << cases[i].what;
  }
}

}  // namespace
}  // namespace wd::dos
