// `wd1024 trace` of tests/golden/short.calls against the checked-in tests/golden/short.trace.
// The expected text was read through and checked against the writes the entries must make:
// the handshake's resize and notice for HostMagic A55Bh; OpenGraphics' FF00h probe, spacer,
// 400h-paragraph capture buffer and spacer release, the BIOS get/set/get mode, PR5 = 05h, PR1
// bit 3, the second bank's probe (PR0B = 10h, PR0A = 08h, three writes and two reads of one
// byte), ResetBanks as two 16-bit writes (PR0B then PR0A), PresetErase, PR0B = 10h for the
// upper-half clear, ResetBanks for the lower half, PresetDefault and the 98,304 byte writes of
// the clear; PresetDraw (Map Mask 0Ch for colour 12, then Function Select) before each line and
// box with one latched write per byte; the single bank switch of the vertical run from row 510
// to 513; XOR after SetXorMode; InvertBox's PresetXor, EnableAllPlanes and the switch back to
// the lower half; EraseBox's PresetErase and PresetDefault; CloseGraphics' mode 3, page and
// cursor calls and the buffer release. A change in any of them shows here as a diff.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace wd::test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Runs `wd1024 trace` in the source folder, so that the trace names the script as the golden
// file does; returns the exit status and leaves the trace in `out`.
int TraceInSourceDir(const std::string& script, const fs::path& out) {
  const std::string cmd = "cd " + Quoted(WD_SOURCE_DIR) + " && " + Quoted(WD1024_PATH) + " trace " +
                          Quoted(script) + " -o " + Quoted(out.string());
  const int raw = std::system(cmd.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(TraceGolden, ShortScriptMatchesTheCheckedInTrace) {
  const fs::path out =
      fs::temp_directory_path() / ("wd1024_golden_" + std::to_string(::getpid()) + ".trace");
  ASSERT_EQ(TraceInSourceDir("tests/golden/short.calls", out), 0);
  const std::vector<std::string> actual = Lines(ReadFile(out));
  const std::vector<std::string> expected =
      Lines(ReadFile(fs::path(WD_SOURCE_DIR) / "tests/golden/short.trace"));
  fs::remove(out);
  ASSERT_FALSE(expected.empty());
  // The first line that differs, with its neighbours, says more than a whole-text mismatch.
  for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
    const std::string a = i < actual.size() ? actual[i] : "<end of trace>";
    const std::string e = i < expected.size() ? expected[i] : "<end of trace>";
    ASSERT_EQ(a, e) << "first difference at line " << i + 1
                    << " of tests/golden/short.trace (the trace of tests/golden/short.calls)";
  }
}

TEST(TraceGolden, TwoRunsGiveTheSameText) {
  const std::string base = "wd1024_twice_" + std::to_string(::getpid());
  const fs::path a = fs::temp_directory_path() / (base + "_a.trace");
  const fs::path b = fs::temp_directory_path() / (base + "_b.trace");
  ASSERT_EQ(TraceInSourceDir("examples/demo.calls", a), 0);
  ASSERT_EQ(TraceInSourceDir("examples/demo.calls", b), 0);
  const std::string ta = ReadFile(a), tb = ReadFile(b);
  fs::remove(a);
  fs::remove(b);
  EXPECT_GT(ta.size(), 1000u);
  EXPECT_TRUE(ta == tb) << "the trace holds something that changes from run to run";
}

}  // namespace
}  // namespace wd::test
