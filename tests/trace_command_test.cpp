// `wd1024 trace` as a command: where the trace goes, what a bad script or a failing step does,
// and the parts of a block the golden trace does not reach.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/command_fixture.h"
#include "tools/file_output.h"
#include "tools/replay.h"
#include "tools/script.h"
#include "tools/trace.h"

namespace wd::test {
namespace {

class TraceCommand : public CommandTest {
 protected:
  void Write(const std::string& name, const std::string& text) { CommandTest::Write(name, text); }
  // Runs wd1024 in the test's folder; stdout and stderr land in out_ and err_.
  int Run(const std::string& args) {
    const RunResult r = Execute(args);
    out_ = r.out;
    err_ = r.err;
    return r.status;
  }

  std::string out_, err_;
};

TEST_F(TraceCommand, WritesToStandardOutputWithoutDashO) {
  Write("s.calls", "OpenGraphics @cap 1 @st\nSetClipWindow 0 0 1023 767\nLine 0 0 0 0\n");
  ASSERT_EQ(Run("trace s.calls"), 0) << err_;
  EXPECT_EQ(err_, "");
  EXPECT_NE(out_.find("# wd1024 trace of s.calls\n"), std::string::npos);
  EXPECT_NE(out_.find("== handshake with HostMagic A55Ah, before line 1\n  -> 3650\n"),
            std::string::npos);
  // A single pixel: PresetDraw with colour 15's Map Mask, then one latched write of 80h.
  EXPECT_NE(out_.find("== line 3: Line 0 0 0 0\n"
                      "  ports: 4 writes\n"
                      "    out8 3C4 02, out8 3C5 FF  Map Mask         = FF  planes 0 1 2 3\n"
                      "    out8 3CE 03, out8 3CF 10  Function Select  = 10  OR\n"
                      "  window: 1 reads, 1 writes\n"
                      "  changed: 1 byte in row 0 (00000h), planes 0 1 2 3\n"),
            std::string::npos)
      << out_;
}

TEST_F(TraceCommand, BadScriptGivesFileLineAndNoTrace) {
  Write("bad.calls", "SetColor 1\nNoSuchEntry 3\nLine 1 2 3\n");
  EXPECT_EQ(Run("trace bad.calls -o t.txt"), 2);
  EXPECT_NE(err_.find("bad.calls:2: "), std::string::npos) << err_;
  EXPECT_NE(err_.find("bad.calls:3: "), std::string::npos) << err_;
  EXPECT_EQ(out_, "");
  EXPECT_FALSE(fs::exists(Path("t.txt")));
}

TEST_F(TraceCommand, FailingStepGivesFileLineAndNoTrace) {
  // No capture buffer is held before OpenGraphics, so the dump cannot run.
  Write("s.calls", "SetColor 2\n.dump capture c.bin\n");
  EXPECT_EQ(Run("trace s.calls -o t.txt"), 2);
  EXPECT_NE(err_.find("s.calls:2: no capture buffer is held"), std::string::npos) << err_;
  EXPECT_FALSE(fs::exists(Path("t.txt")));
  EXPECT_FALSE(fs::exists(Path("c.bin")));
}

TEST_F(TraceCommand, DirectivesFilesAreNotWritten) {
  Write("s.calls", "OpenGraphics @cap 1 @st\n.png p.png\n.dump planes d.bin\n");
  ASSERT_EQ(Run("trace s.calls -o t.txt"), 0) << err_;
  EXPECT_TRUE(fs::exists(Path("t.txt")));
  EXPECT_FALSE(fs::exists(Path("p.png")));
  EXPECT_FALSE(fs::exists(Path("d.bin")));
  EXPECT_NE(ReadFile(Path("t.txt")).find("== line 2: .png p.png\n== line 3: .dump planes d.bin\n"),
            std::string::npos);
}

TEST(MemoryChangeLines, SummarisesVisibleAndOffscreenChangesApart) {
  machine::Adapter a;
  const std::vector<uint32_t> before = a.Memory();
  EXPECT_TRUE(tools::MemoryChangeLines(before, a.Memory()).empty());
  // What an off-screen copy writes: the first byte of row 768 in plane 1 and a byte of row 800
  // in plane 3; and the last byte of visible row 2 in plane 0.
  a.SetPlaneByte(1, 0x18000, 0x80);
  a.SetPlaneByte(3, 800 * 128 + 5, 0x01);
  a.SetPlaneByte(0, 2 * 128 + 127, 0x01);
  EXPECT_EQ(tools::MemoryChangeLines(before, a.Memory()),
            (std::vector<std::string>{
                "changed: 1 byte in row 2 (0017Fh), planes 0",
                "changed off-screen: 2 bytes in rows 768-800 (18000h-19005h), planes 1 3"}));
  // Rows 767 and the last row of memory, planes 0 and 2 of one byte.
  machine::Adapter b;
  b.SetPlaneByte(0, 767 * 128, 0xFF);
  b.SetPlaneByte(2, 767 * 128, 0x01);
  b.SetPlaneByte(2, b.PlaneBytes() - 1, 0x01);
  EXPECT_EQ(
      tools::MemoryChangeLines(before, b.Memory()),
      (std::vector<std::string>{"changed: 1 byte in row 767 (17F80h), planes 0 2",
                                "changed off-screen: 1 byte in row 1023 (1FFFFh), planes 2"}));
}

}  // namespace
}  // namespace wd::test
