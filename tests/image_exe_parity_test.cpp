// The two ways of running the driver, side by side: the hosted build's entries and WD1024.EXE on
// the stand-in PC's x86 processor get the same calls, and after every call the results,
// out-arguments, console output, display memory, host memory, BIOS state, adapter registers
// and port-write trace must be equal, up to what tests/support/parity.h allows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/cpu_runner.h"
#include "tests/support/parity.h"
#include "tools/file_output.h"
#include "tools/render.h"
#include "tools/replay.h"
#include "tools/script.h"

namespace wd::test {
namespace {

namespace fs = std::filesystem;

// Every example script and every scene of tests/golden.
std::vector<std::string> ParityScripts() {
  std::vector<std::string> paths;
  for (const char* dir : {"examples", "tests/golden"})
    for (const auto& e : fs::directory_iterator(fs::path(WD_SOURCE_DIR) / dir))
      if (e.path().extension() == ".calls") paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string StepName(const tools::Replayer& r, size_t index) {
  return r.script().file + ":" + std::to_string(r.StepAt(index).line);
}

class ScriptParity : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptParity, EveryStepAlike) {
  tools::ReadResult read = tools::ReadScriptFile(GetParam());
  ASSERT_TRUE(read.ok()) << read.errors.front().Message();
  tools::StagedOutput nativeFiles, imageFiles;
  tools::ReplayOptions options;
  options.trace = true;
  tools::Replayer native(read.script, nativeFiles, options);
  options.driver = host::DriverKind::kImage;
  tools::Replayer image(read.script, imageFiles, options);
  ASSERT_NE(host::ImageProcessor(image.host()), nullptr);
  const ParityAllowance allow = DriverAllowance(native.host());
  while (!native.Done()) {
    const size_t at = native.Position();
    SCOPED_TRACE(StepName(native, at));
    const tools::StepOutcome a = native.RunNext();
    const tools::StepOutcome b = image.RunNext();
    EXPECT_EQ(a.printed, b.printed);  // results and out-arguments as the command line prints them
    EXPECT_EQ(a.handshake, b.handshake);
    EXPECT_EQ(a.console, b.console);
    ASSERT_EQ(a.outs.size(), b.outs.size());
    for (size_t k = 0; k < a.outs.size(); ++k) EXPECT_EQ(a.outs[k].bytes, b.outs[k].bytes);
    const std::string d = FirstDifference(native.pc(), image.pc(), allow);
    ASSERT_EQ(d, "");
  }
  EXPECT_TRUE(image.Done());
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

}  // namespace
}  // namespace wd::test
