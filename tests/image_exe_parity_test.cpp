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

#include "host/cpu_runner.h"
#include "host/entry_catalog.h"
#include "tests/fuzz/entry_decoder.h"
#include "tests/fuzz/entry_host.h"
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

TEST_P(ScriptParity, EveryStepAlike) {
  tools::ScriptError openError;
  const std::unique_ptr<tools::ScriptText> script = tools::ScriptText::Open(GetParam(), openError);
  ASSERT_NE(script, nullptr) << openError.Message();
  std::vector<tools::ScriptError> errors;
  const tools::ScriptSummary summary =
      tools::Check(*script, [&](const tools::ScriptError& e) { errors.push_back(e); });
  ASSERT_TRUE(summary.ok()) << errors.front().Message();
  tools::MemoryOutput nativeFiles, imageFiles;
  tools::ReplayOptions options;
  options.trace = true;
  options.machine = summary.machine;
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

// The entry fuzzer's calls, each made on both drivers: the decoder's starts, host data and
// argument ranges, bad ones included, with every call compared.
class ParityHost final : public fuzz::EntryHost {
 public:
  void Begin(const fuzz::HostStart& start) override {
    native_.reset();
    image_.reset();
    nativePc_ = std::make_unique<machine::Pc>(start.config);
    imagePc_ = std::make_unique<machine::Pc>(start.config);
    nativePc_->adapter.EnableTrace(true);
    imagePc_->adapter.EnableTrace(true);
    native_ = host::MakeHarness(*nativePc_, host::DriverKind::kNative, &exe_);
    image_ = host::MakeHarness(*imagePc_, host::DriverKind::kImage, &exe_);
    allow_ = DriverAllowance(*native_);
    log_.clear();
    const uint16_t a = native_->Handshake(start.magic);
    const uint16_t b = image_->Handshake(start.magic);
    if (a != b)
      Fail("the handshake's result: native " + std::to_string(a) + ", image " + std::to_string(b));
    Compare();
    for (const fuzz::CallContext& call : fuzz::StartCalls(start, native_->HostSeg())) Call(call);
  }
  host::Harness& host() override { return *native_; }
  uint16_t HostSeg() const override { return native_->HostSeg(); }
  void HostWrite(uint32_t linear, uint8_t value) override {
    nativePc_->memory.Ram()[linear & (machine::kMemoryBytes - 1)] = value;
    imagePc_->memory.Ram()[linear & (machine::kMemoryBytes - 1)] = value;
  }
  bool HostForbids(uint16_t words, uint32_t linear) const override {
    return fuzz::HostForbids(*native_, words, linear);
  }
  host::CallResult Call(const fuzz::CallContext& call) override {
    if (!failure_.empty()) return {};
    const host::EntryInfo& info = host::kEntryCatalog[static_cast<size_t>(call.slot)];
    log_ += "\n  " + std::string(info.name);
    for (const uint16_t w : call.words) log_ += " " + std::to_string(w);
    ++calls_[static_cast<size_t>(call.slot)];
    host::CallResult a{}, b{};
    std::string errorA, errorB;
    try {
      a = native_->Call(call.slot, call.words);
    } catch (const host::HostError& e) {
      errorA = e.what();
    }
    try {
      b = image_->Call(call.slot, call.words);
    } catch (const host::HostError& e) {
      errorB = e.what();
    }
    if (errorA != errorB)
      Fail("the call failed differently: native \"" + errorA + "\", image \"" + errorB + "\"");
    const bool equal = info.result == host::ResultKind::None   ? true
                       : info.result == host::ResultKind::Byte ? (a.ax & 0xFF) == (b.ax & 0xFF)
                       : info.result == host::ResultKind::Word ? a.ax == b.ax
                                                               : a.ax == b.ax && a.dx == b.dx;
    if (!equal)
      Fail("the result: native " + std::to_string(a.ax) + "/" + std::to_string(a.dx) + ", image " +
           std::to_string(b.ax) + "/" + std::to_string(b.dx));
    Compare();
    return a;
  }

  const std::string& Failure() const { return failure_; }
  const std::array<int, host::kSlotCount>& Calls() const { return calls_; }

 private:
  void Compare() {
    if (!failure_.empty()) return;
    if (std::string d = FirstDifference(*nativePc_, *imagePc_, allow_); !d.empty()) Fail(d);
  }
  void Fail(const std::string& what) {
    if (failure_.empty()) failure_ = what + "\n after the calls:" + log_;
  }

  const host::LoadModule exe_ = host::ReadImage();
  std::unique_ptr<machine::Pc> nativePc_, imagePc_;
  std::unique_ptr<host::Harness> native_, image_;
  ParityAllowance allow_;
  std::string log_, failure_;
  std::array<int, host::kSlotCount> calls_{};
};

// Seeded random inputs of the entry fuzzer's language: random starts, slots and arguments,
// out-arguments and data placed where the fuzzer places them (odd offsets, wrapping at a
// segment's end, unterminated strings, the driver's own blocks, the interrupt table, the
// window).
class EntryParity : public ::testing::TestWithParam<uint32_t> {};

TEST_P(EntryParity, SeededRandomCallsOfEverySlot) {
  ParityHost host;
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
  ParityHost host;
  for (size_t i = static_cast<size_t>(GetParam()); i < inputs.size(); i += 4) {
    const std::string bytes = ReadBytes(inputs[i]);
    fuzz::RunEntryInput(host, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_EQ(host.Failure(), "") << inputs[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, EntryParityCorpus, ::testing::Values(0, 1, 2, 3));

}  // namespace
}  // namespace wd::test
