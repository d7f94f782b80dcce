// The two ways of running the driver, side by side: the hosted build's entries and WD1024.EXE on
// the stand-in PC's x86 processor get the same calls, and after every call the results,
// out-arguments, console output, display memory, host memory, BIOS state, adapter registers
// and port-write trace must be equal, up to what tests/support/parity.h allows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/entry_table.h"
#include "host/cpu_runner.h"
#include "host/driver_block.h"
#include "host/entry_catalog.h"
#include "tests/fuzz/entry_decoder.h"
#include "tests/fuzz/parity_host.h"
#include "tests/support/parity.h"
#include "tools/cli/render.h"
#include "tools/output/file_output.h"
#include "tools/script/replay.h"
#include "tools/script/script.h"
#include "tools/trace/trace.h"
#include "tools/view/view_session.h"

namespace wd::test {
namespace {

namespace fs = std::filesystem;

// Every example script (those of examples/machine too, whose `.machine` lines make the
// driver's failures happen) and every scene of tests/golden.
std::vector<std::string> ParityScripts() {
  std::vector<std::string> paths;
  for (const char* dir : {"examples", "tests/golden"})
    for (const auto& e : fs::recursive_directory_iterator(fs::path(WD_SOURCE_DIR) / dir))
      if (e.path().extension() == ".calls") paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

class ScriptParity : public ::testing::TestWithParam<std::string> {};

// Both drivers through the script step by step, on the board the script names or, with
// `oneBank`, on one whose second bank register does not map.
void ExpectEveryStepAlike(const std::string& path, bool oneBank) {
  tools::ScriptError openError;
  const std::unique_ptr<tools::ScriptText> script = tools::ScriptText::Open(path, openError);
  ASSERT_NE(script, nullptr) << openError.Message();
  std::vector<tools::ScriptError> errors;
  const tools::ScriptSummary summary =
      tools::Check(*script, [&](const tools::ScriptError& e) { errors.push_back(e); });
  ASSERT_TRUE(summary.ok()) << errors.front().Message();
  tools::MemoryOutput nativeFiles, imageFiles;
  tools::ReplayOptions options;
  options.trace = true;
  options.machine = summary.machine;
  if (oneBank) options.machine.secondBank = false;
  const host::LoadModule exe = host::ReadImage();
  options.image = &exe;  // for both drivers: the same bytes in memory
  tools::Replayer native(script->Name(), nativeFiles, options);
  options.driver = host::DriverKind::kImage;
  tools::Replayer image(script->Name(), imageFiles, options);
  ASSERT_NE(host::ImageProcessor(image.host()), nullptr);
  const ParityAllowance allow = DriverAllowance(native.host());
  tools::StepReader steps(*script);
  while (const tools::Step* step = steps.Next()) {
    SCOPED_TRACE(script->Name() + ":" + std::to_string(step->line));
    const tools::StepOutcome a = native.Run(*step);
    const tools::StepOutcome b = image.Run(*step);
    EXPECT_EQ(a.printed, b.printed);  // results and out-arguments as the command line prints them
    EXPECT_EQ(a.handshake, b.handshake);
    EXPECT_EQ(a.console, b.console);
    ASSERT_EQ(a.outs.size(), b.outs.size());
    for (size_t k = 0; k < a.outs.size(); ++k) EXPECT_EQ(a.outs[k].bytes, b.outs[k].bytes);
    const std::string d = FirstDifference(native.pc(), image.pc(), allow);
    ASSERT_EQ(d, "");
  }
  EXPECT_EQ(steps.Error(), nullptr);
  EXPECT_GT(host::ImageProcessor(image.host())->Instructions(), 0u);  // the image really ran
  EXPECT_EQ(nativeFiles.Files(), imageFiles.Files());                 // .png and .dump directives
}

TEST_P(ScriptParity, EveryStepAlike) { ExpectEveryStepAlike(GetParam(), false); }
TEST_P(ScriptParity, EveryStepAlikeWithOneBank) { ExpectEveryStepAlike(GetParam(), true); }

// The board whose second bank register does not map against the one whose does: after every
// step the same display memory, every plane, the visible rows and the whole off-screen area
// (the cursor's save-under, the region store), and the same results.
TEST_P(ScriptParity, OneBankDrawsWhatTwoBanksDraw) {
  tools::ScriptError openError;
  const std::unique_ptr<tools::ScriptText> script = tools::ScriptText::Open(GetParam(), openError);
  ASSERT_NE(script, nullptr) << openError.Message();
  std::vector<tools::ScriptError> errors;
  const tools::ScriptSummary summary =
      tools::Check(*script, [&](const tools::ScriptError& e) { errors.push_back(e); });
  ASSERT_TRUE(summary.ok()) << errors.front().Message();
  tools::MemoryOutput twoFiles, oneFiles;
  tools::ReplayOptions options;
  options.machine = summary.machine;
  tools::Replayer two(script->Name(), twoFiles, options);
  options.machine.secondBank = false;
  tools::Replayer one(script->Name(), oneFiles, options);
  tools::StepReader steps(*script);
  int opened = 0;
  while (const tools::Step* step = steps.Next()) {
    SCOPED_TRACE(script->Name() + ":" + std::to_string(step->line));
    const tools::StepOutcome a = two.Run(*step);
    const tools::StepOutcome b = one.Run(*step);
    EXPECT_EQ(a.printed, b.printed);
    const std::vector<uint32_t>& m2 = two.pc().adapter.Memory();
    const std::vector<uint32_t>& m1 = one.pc().adapter.Memory();
    ASSERT_EQ(m2.size(), m1.size());
    for (uint32_t addr = 0; addr < m2.size(); ++addr) {
      if (m2[addr] == m1[addr]) continue;
      for (int plane = 0; plane < 4; ++plane) {
        ASSERT_EQ(two.pc().adapter.PlaneByte(plane, addr), one.pc().adapter.PlaneByte(plane, addr))
            << "plane " << plane << ", display byte " << std::hex << addr << std::dec << " (row "
            << addr / 128 << ")";
      }
    }
    // The one-bank board really banks through PR0A alone once graphics is open.
    if (one.host().State().display.SingleBank != 0) ++opened;
  }
  EXPECT_EQ(steps.Error(), nullptr);
  EXPECT_EQ(twoFiles.Files(), oneFiles.Files());  // .png and .dump directives
  if (summary.machine.mode5D.value_or(true)) EXPECT_GT(opened, 0);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptParity, ::testing::ValuesIn(ParityScripts()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = fs::path(info.param).stem().string();
                           std::replace_if(
                               name.begin(), name.end(), [](char c) { return !std::isalnum(c); },
                               '_');
                           return fs::path(info.param).parent_path().filename().string() + "_" +
                                  name;
                         });

// The command line's trace, and what it prints with the warnings, the same with either driver.
TEST_P(ScriptParity, TraceCommandAlike) {
  std::string text[2], errors[2];
  for (const host::DriverKind driver : {host::DriverKind::kNative, host::DriverKind::kImage}) {
    tools::TraceOptions options;
    options.script = GetParam();
    options.driver = driver;
    std::ostringstream out, err;
    tools::RunTrace(options, out, err);
    text[driver == host::DriverKind::kImage] = out.str();
    errors[driver == host::DriverKind::kImage] = err.str();
  }
  EXPECT_FALSE(text[0].empty());
  EXPECT_EQ(text[0], text[1]);
  EXPECT_EQ(errors[0], errors[1]);
}

// The viewer's session, run to the end, shows the same display memory with either driver.
TEST_P(ScriptParity, ViewSessionAlike) {
  tools::ViewSession native(GetParam(), {}, {}, host::DriverKind::kNative);
  tools::ViewSession image(GetParam(), {}, {}, host::DriverKind::kImage);
  ASSERT_TRUE(native.ok());
  ASSERT_TRUE(image.ok());
  for (int stops = 0; !native.Done() && stops < 1000; ++stops) native.RunToStop();
  for (int stops = 0; !image.Done() && stops < 1000; ++stops) image.RunToStop();
  EXPECT_EQ(native.StatusLines(), image.StatusLines());
  EXPECT_EQ(native.adapter().Memory(), image.adapter().Memory());
}

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The command line's render of the demo gives the same PNG with either driver.
TEST(ImageRender, DemoPngEqualsTheNativeOne) {
  const fs::path dir = fs::temp_directory_path() / ("wd1024_parity_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string pngs[2];
  for (const host::DriverKind driver : {host::DriverKind::kNative, host::DriverKind::kImage}) {
    tools::RenderOptions options;
    options.script = std::string(WD_SOURCE_DIR) + "/examples/demo.calls";
    options.output = (dir / (std::string(host::DriverName(driver)) + ".png")).string();
    options.driver = driver;
    std::ostringstream out, err;
    ASSERT_EQ(tools::RunRender(options, out, err), 0) << err.str();
    pngs[driver == host::DriverKind::kImage] = ReadBytes(options.output);
  }
  fs::remove_all(dir);
  EXPECT_FALSE(pngs[0].empty());
  EXPECT_EQ(pngs[0], pngs[1]);
}

// A raw far pointer into the driver's own block is refused before anything runs, on both
// drivers alike: written, it broke the image (GetScreenSize into the stubs, then a processor
// exception in OpenGraphics); read, it drew what each driver's block holds, which differs (the
// hosted build lays no code). The head and DescriptionText, which the head's pointer leads to,
// read alike on both.
TEST(ImageRender, RawPointersIntoTheDriverAreRefusedAndItsHeadReadsAlike) {
  // Where the check puts the block is where the harness loads it, and the head points there.
  {
    machine::Pc pc;
    host::Harness h(pc);
    ASSERT_EQ(h.CodeSeg(), host::kImageSeg);
    ASSERT_EQ(h.DataSeg(), host::kImageDataSeg);
    EXPECT_EQ(h.ReadWord({h.CodeSeg(), 3}), 0x0010);
    EXPECT_EQ(h.ReadWord({h.CodeSeg(), 5}), host::kImageDataSeg);
  }
  const fs::path dir = fs::temp_directory_path() / ("wd1024_block_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string open = "OpenGraphics @c 1 @s\nSetClipWindow 0 0 1023 767\nSetOrigin 0 0\n";
  const std::string block =
      " into the driver's own memory, 1101:0000 to 2101:000F: its code, entry frame, variables "
      "and stack; of it only the head and DescriptionText may be read\n";
  const struct {
    std::string calls;
    std::string err;  // "" for a run that draws
  } cases[] = {
      {"GetScreenSize 1102:0100 1102:0102\n" + open,
       "s.calls:1: the far pointer 1102:0100 (argument 1 of GetScreenSize) writes" + block},
      {".machine memory-top=601Fh\nOpenGraphics 1102:0007 2 @s\n",
       "s.calls:2: the far pointer 1102:0007 (argument 1 of OpenGraphics) writes" + block},
      {open + "DrawBitmapRel 1102:0000 768 128 0 0 1023 767 0\n",
       "s.calls:4: the far pointer 1102:0000 (argument 1 of DrawBitmapRel) reads" + block},
      // From below the block, its rows run into it.
      {open + "DrawBitmapRel 1101:0010 768 128 0 0 1023 767 0\n",
       "s.calls:4: the far pointer 1101:0010 (argument 1 of DrawBitmapRel) reads" + block},
      {open + "PlotPoints 4 1D02:0100\n",
       "s.calls:4: the far pointer 1D02:0100 (argument 2 of PlotPoints) reads" + block},
      // Past DescriptionText and the version: the variables.
      {open + "Text 1D02:0060 10 10\n",
       "s.calls:4: the far pointer 1D02:0060 (argument 1 of Text) reads" + block},
      {open + "CaptureRows 0 1 1D02:2300\n",
       "s.calls:4: the far pointer 1D02:2300 (argument 3 of CaptureRows) writes" + block},
      // DescriptionText through the head's pointer, and the notice: what both drivers hold.
      {open + "TextCStr 100 1D02:0010 10 10\nTextCStr 100 1102:0007 10 30\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.calls);
    std::ofstream(dir / "s.calls") << c.calls;
    std::string pngs[2];
    for (const host::DriverKind driver : {host::DriverKind::kNative, host::DriverKind::kImage}) {
      tools::RenderOptions options;
      options.script = (dir / "s.calls").string();
      options.output = (dir / (std::string(host::DriverName(driver)) + ".png")).string();
      options.driver = driver;
      options.quiet = true;
      std::ostringstream out, err;
      const int status = tools::RunRender(options, out, err);
      std::string text = err.str();
      if (const size_t at = text.find("s.calls:"); at != std::string::npos) text = text.substr(at);
      if (c.err.empty()) {
        EXPECT_EQ(status, 0) << err.str();
        pngs[driver == host::DriverKind::kImage] = ReadBytes(options.output);
      } else {
        EXPECT_EQ(status, 2);
        EXPECT_EQ(text, c.err);
        EXPECT_FALSE(fs::exists(options.output));
      }
    }
    if (!c.err.empty()) continue;
    // Both drivers draw the texts as they draw them from host memory.
    std::ofstream(dir / "s.calls") << open
                                   << "TextCStr 100 \"Western Digital WD90C00 1024x768 16 color\" "
                                      "10 10\nTextCStr 100 \"Western Digital WD90C00 1024x768 16 "
                                      "color display driver V4.02 - load it from the design "
                                      "program\\x0D\\x0A$\" 10 30\n";
    tools::RenderOptions options;
    options.script = (dir / "s.calls").string();
    options.output = (dir / "host.png").string();
    options.quiet = true;
    std::ostringstream out, err;
    ASSERT_EQ(tools::RunRender(options, out, err), 0) << err.str();
    EXPECT_EQ(pngs[0], ReadBytes(options.output));
    EXPECT_EQ(pngs[1], pngs[0]);
  }
  fs::remove_all(dir);
}

// Seeded far pointers in and around the driver's block, for every kind of pointer argument, run
// as the command line runs them (the hosted build's block holds no code, the image's does):
// each call is refused by the check on both drivers, or draws and prints the same on both. A
// rule that let a pointer read the bytes where the blocks differ fails here.
TEST(ImageRender, EveryPointerTheCheckLetsThroughDrawsAlike) {
  const fs::path dir = fs::temp_directory_path() / ("wd1024_reach_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::mt19937 rng(28);
  const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  const auto hex = [](uint32_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
    return std::string(buf);
  };
  // Segments from below the block's control block to past its end; offsets near the head, the
  // data head's end, a segment's end, or anywhere.
  const uint32_t segs[] = {0x1100, 0x1101, 0x1102, 0x1103, 0x1110, 0x1CF0, 0x1D02,
                           0x1D08, 0x1DFF, 0x20F0, 0x2101, 0x2102, 0x2110};
  const auto pointer = [&](bool writes) {
    // Written pointers stay in the block and past it, away from the host's stack below it.
    const uint32_t seg = writes ? segs[2 + pick(std::size(segs) - 2)] : segs[pick(std::size(segs))];
    const uint32_t offs[] = {pick(0x100), 0x40 + pick(0x40), 0xFF00 + pick(0x100), pick(0x10000)};
    return hex(seg) + ":" + hex(offs[pick(4)]);
  };
  const std::string open = "OpenGraphics @c 1 @s\nSetClipWindow 0 0 1023 767\nSetOrigin 0 0\n";
  int refused = 0, drawn = 0;
  for (int n = 0; n < 160; ++n) {
    std::string call;
    switch (n % 6) {
      case 0:
        call = "GetScreenSize " + pointer(true) + " @y";
        break;
      case 1:
        call = "CaptureRows 10 2 " + pointer(true);
        break;
      case 2:
        call = "PlotPoints " + std::to_string(1 + pick(40)) + " " + pointer(false);
        break;
      case 3:
        call = "DrawBitmapRel " + pointer(false) + " " + std::to_string(1 + pick(300)) + " " +
               std::to_string(1 + pick(128)) + " 0 0 1023 767 0";
        break;
      case 4:
        call = "TextCStr " + std::to_string(pick(300)) + " " + pointer(false) + " 10 10";
        break;
      default:
        call = "Text " + pointer(false) + " 10 40";
        break;
    }
    SCOPED_TRACE(call);
    std::ofstream(dir / "s.calls") << open << call << "\n";
    int status[2];
    std::string out[2], err[2], png[2];
    for (const host::DriverKind driver : {host::DriverKind::kNative, host::DriverKind::kImage}) {
      const int k = driver == host::DriverKind::kImage;
      tools::RenderOptions options;
      options.script = (dir / "s.calls").string();
      options.output = (dir / (std::to_string(k) + ".png")).string();
      options.driver = driver;
      std::ostringstream o, e;
      status[k] = tools::RunRender(options, o, e);
      out[k] = o.str();
      err[k] = e.str();
      if (status[k] == 0) png[k] = ReadBytes(options.output);
      fs::remove(options.output);
    }
    ASSERT_EQ(status[0], status[1]) << err[0] << err[1];
    EXPECT_EQ(err[0], err[1]);
    if (status[0] == 2) {
      EXPECT_NE(err[0].find("into the driver's own memory"), std::string::npos) << err[0];
      ++refused;
      continue;
    }
    ASSERT_EQ(status[0], 0) << err[0];
    EXPECT_EQ(out[0], out[1]);
    EXPECT_TRUE(png[0] == png[1]) << "the drivers drew differently";
    ++drawn;
  }
  fs::remove_all(dir);
  // Both outcomes are well represented.
  EXPECT_GT(refused, 40);
  EXPECT_GT(drawn, 40);
}

// Seeded random inputs of the entry fuzzer's language: random starts, slots and arguments,
// out-arguments and data placed where the fuzzer places them (odd offsets, wrapping at a
// segment's end, unterminated strings, the driver's own blocks, the interrupt table, the
// window).
class EntryParity : public ::testing::TestWithParam<uint32_t> {};

TEST_P(EntryParity, SeededRandomCallsOfEverySlot) {
  fuzz::ParityHost host(fuzz::ParityHost::OnDifference::kRecord, false);
  std::mt19937 rng(GetParam());
  constexpr int kInputs = 40;
  for (int n = 0; n < kInputs; ++n) {
    std::vector<uint8_t> input(std::uniform_int_distribution<size_t>(16, 400)(rng));
    for (uint8_t& b : input) b = static_cast<uint8_t>(rng());
    fuzz::RunEntryInput(host, input.data(), input.size());
    ASSERT_EQ(host.Failure(), "") << "input " << n;
  }
  for (int slot = 0; slot < host::kSlotCount; ++slot)
    EXPECT_GE(host.Calls()[static_cast<size_t>(slot)], 2) << host::kEntryCatalog[slot].name;
}

INSTANTIATE_TEST_SUITE_P(Seeds, EntryParity, ::testing::Values(1u, 2u, 3u, 4u));

// A start met before comes from the snapshot the parity host took of it: a difference in either
// PC's memory or display memory after such a start is still found at the next call, by the
// comparison or, with the guard on the image, by the guard first.
TEST(ParityHostTest, DifferenceAfterARestoredStartIsFound) {
  struct Case {
    bool guard;
    bool display;
    const char* found;
  };
  for (const Case& c :
       {Case{false, false, "RAM "}, Case{false, true, "display byte "},
        Case{true, false, "the image: host memory "}, Case{true, true, "the image: pixel "}}) {
    SCOPED_TRACE(c.found);
    fuzz::ParityHost host(fuzz::ParityHost::OnDifference::kRecord, c.guard);
    const fuzz::HostStart start;
    host.Begin(start);
    host.Begin(start);
    const uint16_t color[] = {3};
    host.Call(fuzz::CallContext(static_cast<int>(Slot::SetColor), color));
    ASSERT_EQ(host.Failure(), "");
    machine::Pc& pc = host.ImagePc();
    if (c.display)
      pc.adapter.FillMemory(0x01020408);
    else
      pc.memory.Ram()[host.HostLinear(0x8000)] ^= 0xFF;
    host.Call(fuzz::CallContext(static_cast<int>(Slot::SetColor), color));
    EXPECT_EQ(host.Failure().rfind(c.found, 0), 0u) << host.Failure();
  }
}

// The entry fuzzer's corpus, the inputs its long runs kept for the edges they reach, in four
// shards that ctest runs side by side.
class EntryParityCorpus : public ::testing::TestWithParam<int> {};

TEST_P(EntryParityCorpus, EveryInputAlike) {
  std::vector<fs::path> inputs;
  for (const auto& e :
       fs::directory_iterator(fs::path(WD_SOURCE_DIR) / "tests/fuzz/corpus/entry_fuzzer"))
    inputs.push_back(e.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty());
  fuzz::ParityHost host(fuzz::ParityHost::OnDifference::kRecord, false);
  for (size_t i = static_cast<size_t>(GetParam()); i < inputs.size(); i += 4) {
    const std::string bytes = ReadBytes(inputs[i]);
    fuzz::RunEntryInput(host, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_EQ(host.Failure(), "") << inputs[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, EntryParityCorpus, ::testing::Values(0, 1, 2, 3));

}  // namespace
}  // namespace wd::test
