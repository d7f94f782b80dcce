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
#include "host/entry_catalog.h"
#include "tests/fuzz/entry_decoder.h"
#include "tests/fuzz/parity_host.h"
#include "tests/support/parity.h"
#include "tools/file_output.h"
#include "tools/render.h"
#include "tools/replay.h"
#include "tools/script.h"
#include "tools/trace.h"
#include "tools/view_session.h"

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
