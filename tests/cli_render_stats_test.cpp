// `wd1024 render --stats` and `--frames DIR`: the cost table of a script whose every write is
// known, and the numbered frames after each call.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/command_fixture.h"
#include "support/png_decode.h"

namespace wd::test {
namespace {

class RenderExtras : public CapturingCommandTest {
 protected:
  DecodedPng Png(const std::string& name) {
    const std::string bytes = ReadFile(Path(name));
    return DecodePng(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
};

// The first open clears the screen with 98,304 byte writes and makes 19 port writes and one
// port read (PR1); a span of x 9..13 is PresetDraw (4 port writes) and one latched write.
constexpr const char* kScript =
    "OpenGraphics @cap 1 @st\n"
    "SetClipWindow 0 0 1023 767\n"
    "SetColor 12\n"
    ".png mid.png\n"
    "Line 9 3 13 3\n"
    "Line 9 5 13 5\n";

TEST_F(RenderExtras, StatsTableCountsEachEntrysCallsAndCost) {
  Write("s.calls", kScript);
  ASSERT_EQ(Run("render s.calls --stats"), 0) << err_;
  const std::string table =
      "entry                calls   window reads  window writes  port writes  port reads\n"
      "OpenGraphics             1              2          98307           21           1\n"
      "SetColor                 1              0              0            0           0\n"
      "SetClipWindow            1              0              0            0           0\n"
      "Line                     2              2              2            8           0\n"
      "total                    5              4          98309           29           1\n";
  // The table comes last, after what the calls print.
  ASSERT_GE(out_.size(), std::string(table).size());
  EXPECT_EQ(out_.substr(out_.size() - std::string(table).size()), table) << out_;
  EXPECT_EQ(out_.find("OpenGraphics -> 0\n"), 0u);
}

TEST_F(RenderExtras, FramesAreTheScreenAfterEachCall) {
  Write("s.calls", kScript);
  ASSERT_EQ(Run("render s.calls --frames frames -o last.png"), 0) << err_;
  for (int n = 1; n <= 5; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "frames/frame-%04d.png", n);
    SCOPED_TRACE(name);
    const DecodedPng png = Png(name);
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, 1024u);
    ASSERT_EQ(png.height, 768u);
    // Frame 4 has the first span, frame 5 both; the frames before are the cleared screen.
    for (uint32_t y = 0; y < 768; ++y)
      for (uint32_t x = 0; x < 1024; ++x) {
        const bool lit = x >= 9 && x <= 13 && ((y == 3 && n >= 4) || (y == 5 && n >= 5));
        ASSERT_EQ(png.indices[y * 1024 + x], lit ? 12 : 0) << x << "," << y;
      }
  }
  EXPECT_FALSE(fs::exists(Path("frames/frame-0006.png")));
  EXPECT_EQ(ReadFile(Path("frames/frame-0005.png")), ReadFile(Path("last.png")));
  EXPECT_EQ(ReadFile(Path("frames/frame-0003.png")), ReadFile(Path("mid.png")));
}

TEST_F(RenderExtras, NoFramesWhenTheScriptFails) {
  Write("s.calls", "SetColor 1\nSetColor 2\n.dump capture c.bin\n");
  EXPECT_EQ(Run("render s.calls --frames frames"), 2);
  EXPECT_NE(err_.find("s.calls:3:"), std::string::npos) << err_;
  EXPECT_FALSE(fs::exists(Path("frames/frame-0001.png")));
}

}  // namespace
}  // namespace wd::test
