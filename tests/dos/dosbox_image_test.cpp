// WD1024.EXE under real DOS, in DOSBox: run from the prompt it prints its notice; loaded by the
// 16-bit host loader on a Paradise SVGA it draws a sheet whose display memory, all 1024 rows of
// each plane as the loader reads them back, equals the native render byte for byte, with the
// same results and out-arguments; every example and golden scene that the call-list converter
// carries does the same, in one DOSBox run; on the machines without mode 5Dh (an S3 or ET4000
// card, plain VGA) OpenGraphics reports status 10 and leaves the text mode alone.
//
// DOSBox's Paradise emulation stores PR0B but never maps it: once PR1 bit 3 is set the window
// stays where PR0A held it. The stand-in models that board (PcConfig::secondBank = false): all
// of display memory under DOSBox equals the native render on it, and since the driver finds
// out at OpenGraphics and banks through PR0A alone there, the screen equals the native render
// on the default board too. With PR1 bit 3 clear, PR0A maps the whole window over all 128 KB
// of each plane: that is how the loader reads display memory back. The sheet draws only in
// rows 0-511 and keeps nothing off-screen, so that it holds for a driver that counts on the
// split as well.
//
// Skipped only when dosbox is not installed; built only when the image is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driver/image.h"
#include "driver/interface_record.h"
#include "host/entry_catalog.h"
#include "machine/adapter.h"
#include "tests/dos/call_list.h"
#include "tests/dos/dosbox_fixture.h"
#include "tools/script/replay.h"
#include "tools/script/script.h"

namespace wd::dos {
namespace {

constexpr uint32_t kRowBytes = machine::Adapter::kRowBytes;
// PLANES.BIN holds each plane's 128 KB, rows 0-1023, plane 0 first.
constexpr uint32_t kDumpPlaneBytes = 128 * 1024;
constexpr uint32_t kWindowBytes = 64 * 1024;  // rows 0-511, what one bank state shows
constexpr uint32_t kVisibleBytes = kRowBytes * machine::Adapter::kHeight;
constexpr uint8_t kMode5D = 0x5D;

std::string Hex2(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", v);
  return buf;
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
  std::vector<uint8_t> planes;            // as PLANES.BIN holds them: 128 KB a plane
  uint8_t modeAfter = 0;                  // the BIOS mode after the calls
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
    for (uint32_t i = 0; i < kDumpPlaneBytes; ++i)
      n.planes.push_back(i < a.PlaneBytes() ? a.PlaneByte(p, i) : 0);
  n.modeAfter = replayer.pc().bios.Mode();
  return n;
}

// Display bytes [from, to) of every plane, the DOS dump's against the native run's: the first
// difference of each plane by row and x, and how many bytes differ.
void ExpectSamePlanes(const std::vector<uint8_t>& dos, const std::vector<uint8_t>& native,
                      uint32_t from, uint32_t to, const std::string& what) {
  ASSERT_EQ(dos.size(), 4 * kDumpPlaneBytes) << what;
  ASSERT_EQ(native.size(), 4 * kDumpPlaneBytes) << what;
  for (int p = 0; p < 4; ++p) {
    size_t differing = 0, first = 0;
    for (uint32_t i = from; i < to; ++i) {
      if (dos[p * kDumpPlaneBytes + i] == native[p * kDumpPlaneBytes + i]) continue;
      if (differing++ == 0) first = i;
    }
    EXPECT_EQ(differing, 0u) << what << ", plane " << p << ": first difference in row "
                             << first / kRowBytes << " at x " << (first % kRowBytes) * 8 << ": DOS "
                             << Hex2(dos[p * kDumpPlaneBytes + first]) << ", native "
                             << Hex2(native[p * kDumpPlaneBytes + first]);
  }
}

using DosboxImageTest = DosboxTest;

// The handshake's record and result, as every host sees them.
void ExpectHandshake(const LoaderResults& r, uint16_t magic) {
  EXPECT_EQ(r.record[0], 13) << "DriverCode";
  EXPECT_EQ(r.record[2], r.imageSeg) << "the entry table lies in the image's code segment";
  EXPECT_EQ(r.record[3], magic) << "HostMagic is the host's";
  if (magic == kHostMagicQuiet || magic == kHostMagicAnnounced) {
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

TEST_F(DosboxImageTest, FromThePromptTheImagePrintsItsNoticeAndReturnsToDos) {
  folder_->Copy(WD_IMAGE_EXE, "WD1024.EXE");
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

TEST_F(DosboxImageTest, OnParadiseTheSheetEqualsTheNativeRenderInAllDisplayMemory) {
  const Script script = ReadScript(WD_DOS_SHEET);
  const NativeRun native = RunNative(script);
  // What a split that does not map would send to rows 0-255 must stay empty natively.
  for (int p = 0; p < 4; ++p)
    for (uint32_t i = kWindowBytes; i < kDumpPlaneBytes; ++i)
      ASSERT_EQ(native.planes[p * kDumpPlaneBytes + i], 0)
          << "the sheet draws in row " << i / kRowBytes << " of plane " << p;

  const CallList list = Encode(script);
  const LoaderRun dos = RunLoader("svga_paradise", WD_IMAGE_EXE, list);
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
  ExpectSamePlanes(*dos.planes, native.planes, 0, kDumpPlaneBytes, "rows 0-1023");
}

// Every call script of examples/ (and its folders) and of tests/golden, sorted.
std::vector<std::string> SceneScripts() {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  for (const char* dir : {"examples", "tests/golden"})
    for (const fs::directory_entry& e :
         fs::recursive_directory_iterator(fs::path(WD_SOURCE_DIR) / dir))
      if (e.is_regular_file() && e.path().extension() == ".calls") paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The board DOSBox emulates: a second bank register that is stored but never maps.
machine::PcConfig DosboxBoard() {
  machine::PcConfig pc;
  pc.secondBank = false;
  return pc;
}

// Every example and golden scene that the converter carries, with its call list; a script the
// converter refuses (a .machine, .png or .dump line) is left out by that refusal.
struct Scene {
  std::string path;
  Script script;
  CallList list;
};

std::vector<Scene> CarriedScenes() {
  std::vector<Scene> scenes;
  for (const std::string& path : SceneScripts()) {
    Script script = ReadScript(path);
    EncodeResult encoded = EncodeCallList(*script);
    if (!encoded.ok()) {
      std::printf("not carried: %s\n", encoded.errors.front().Message().c_str());
      continue;
    }
    scenes.push_back({path, std::move(script), std::move(encoded.list)});
  }
  const std::string demo = std::string(WD_SOURCE_DIR) + "/examples/demo.calls";
  EXPECT_TRUE(std::any_of(scenes.begin(), scenes.end(), [&](const Scene& s) {
    return s.path == demo;
  })) << "the converter carries the demo sheet";
  return scenes;
}

class DosboxScenesTest : public DosboxTest {
 protected:
  // All the scenes in one DOSBox run on the Paradise machine.
  std::vector<LoaderRun> RunScenes(const std::vector<Scene>& scenes) {
    std::vector<const CallList*> lists;
    for (const Scene& s : scenes) lists.push_back(&s.list);
    return RunLoaders("svga_paradise", WD_IMAGE_EXE, lists, 180);
  }
};

// Each scene's results, out-arguments and all of display memory (rows 0-1023) under DOSBox equal
// the native render on the board DOSBox emulates, whose second bank register does not map.
TEST_F(DosboxScenesTest, OnParadiseEverySceneEqualsTheNativeRenderWithoutTheSecondBank) {
  const std::vector<Scene> scenes = CarriedScenes();
  const std::vector<LoaderRun> runs = RunScenes(scenes);
  for (size_t k = 0; k < scenes.size(); ++k) {
    const Scene& scene = scenes[k];
    const LoaderRun& dos = runs[k];
    SCOPED_TRACE(scene.path);
    const NativeRun native = RunNative(scene.script, DosboxBoard());
    const std::string done =
        "WDHOST: " + std::to_string(scene.list.slots.size()) + " calls replayed\r\n";
    ASSERT_TRUE(dos.log);
    EXPECT_TRUE(dos.log->ends_with(done)) << *dos.log;
    EXPECT_EQ(dos.exitCode, 0);
    ASSERT_TRUE(dos.results);
    ExpectHandshake(*dos.results, scene.list.hostMagic);
    ExpectSameResults(scene.list, dos, native);
    EXPECT_EQ(dos.results->modeCalls & 0xFF, native.modeAfter);
    if (native.modeAfter != kMode5D) {
      EXPECT_EQ(dos.results->planes, 0);
      continue;
    }
    ASSERT_EQ(dos.results->planes, 1);
    ASSERT_TRUE(dos.planes);
    ExpectSamePlanes(*dos.planes, native.planes, 0, kDumpPlaneBytes,
                     "rows 0-1023, on the board DOSBox emulates");
  }
}

// The screen each scene leaves under DOSBox, rows 0-767, equals the native render on the default
// board, whose split works: the driver draws the same picture on both.
TEST_F(DosboxScenesTest, OnParadiseEverySceneShowsTheNativeRenderOfTheDefaultBoard) {
  const std::vector<Scene> scenes = CarriedScenes();
  const std::vector<LoaderRun> runs = RunScenes(scenes);
  for (size_t k = 0; k < scenes.size(); ++k) {
    const Scene& scene = scenes[k];
    const LoaderRun& dos = runs[k];
    SCOPED_TRACE(scene.path);
    const NativeRun native = RunNative(scene.script);
    ASSERT_TRUE(dos.results);
    if (native.modeAfter != kMode5D) continue;
    ASSERT_TRUE(dos.planes);
    ExpectSamePlanes(*dos.planes, native.planes, 0, kVisibleBytes,
                     "rows 0-767, on the default board");
  }
}

// examples/dosbox/dosbox.conf as a user runs it: DOSBox started in the folder of the image, the
// loader and a call list, with that configuration alone.
TEST_F(DosboxImageTest, TheReadyConfigurationRunsTheLoaderOnParadise) {
  const Script script = ReadScript(WD_DOS_SHEET);
  const NativeRun native = RunNative(script);
  const CallList list = Encode(script);
  folder_->Copy(WD_IMAGE_EXE, "WD1024.EXE");
  folder_->Copy(WDHOST_PATH, "WDHOST.EXE");
  folder_->Put("CALLS.BIN", list.bytes);
  const DosboxResult ran =
      folder_->RunConfig(dosbox_, std::string(WD_SOURCE_DIR) + "/examples/dosbox/dosbox.conf");
  ASSERT_TRUE(ran.finished) << ran.output;
  const LoaderRun dos = Collect("");
  ASSERT_TRUE(dos.results);
  EXPECT_EQ(dos.results->modeCalls & 0xFF, kMode5D);
  EXPECT_EQ(dos.results->calls, list.slots.size());
  ExpectSameResults(list, dos, native);
  ASSERT_TRUE(dos.planes);
  ExpectSamePlanes(*dos.planes, native.planes, 0, kDumpPlaneBytes, "rows 0-1023");
}

// The other SVGA machines DOSBox emulates, and plain VGA, have no mode 5Dh: the BIOS leaves the
// mode as it was, which OpenGraphics reports as status 10.
TEST_F(DosboxImageTest, WithoutMode5DOpenGraphicsReportsStatus10AndKeepsTheTextMode) {
  const Script script = ParseText("OpenGraphics @cap 1 @status\n");
  machine::PcConfig noMode5D;
  noMode5D.hasMode5D = false;
  const NativeRun native = RunNative(script, noMode5D);
  EXPECT_EQ(native.calls[0].outs[1].bytes[0], 10);
  const CallList list = Encode(script);
  ASSERT_EQ(list.outs.size(), 2u);
  const OutPlace& status = list.outs[1];
  ASSERT_EQ(status.name, "status");
  for (const char* machine : {"svga_s3", "svga_et4000", "vgaonly"}) {
    SCOPED_TRACE(machine);
    folder_ = std::make_unique<DosboxFolder>(std::string("status10_") + machine);
    const LoaderRun dos = RunLoader(machine, WD_IMAGE_EXE, list);
    ASSERT_EQ(dos.log, "WDHOST: 1 calls replayed\r\n");
    ASSERT_TRUE(dos.results && dos.data);
    const LoaderResults& r = *dos.results;
    ExpectHandshake(r, list.hostMagic);
    EXPECT_EQ((*dos.data)[status.offset], 10);
    EXPECT_EQ(r.modeStart, 0x0003) << "DOSBox starts in text mode 3, page 0";
    EXPECT_EQ(r.modeCalls, r.modeStart) << "the mode and page right after OpenGraphics";
    EXPECT_EQ(r.modeClose, r.modeStart);
    EXPECT_EQ(r.planes, 0);
  }
}

}  // namespace
}  // namespace wd::dos
