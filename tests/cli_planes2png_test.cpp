// `wd1024 planes2png`, through the program: a dump made of a native render's display memory, laid
// out as the DOS loader's PLANES.BIN (`.dump planes` and `.dump offscreen` of each plane put
// together), turns into exactly the PNGs `render` writes of it, the screen and the off-screen
// rows, zoomed or not, for every plane size; a file that is no plane dump, or rows the dump does
// not hold, is refused and nothing is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command_fixture.h"

namespace wd::test {
namespace {

constexpr uint32_t kVisibleBytes = 128 * 768;

class Planes2PngCommand : public CommandTest {
 protected:
  // Whether two files of the test's folder hold the same bytes (and both exist).
  bool SameFile(const std::string& a, const std::string& b) {
    const std::string x = ReadFile(Path(a));
    return !x.empty() && x == ReadFile(Path(b));
  }
  // Renders examples/region.calls (a saved region and the arrow cursor's save-under off-screen)
  // with `flags`, and returns the dump of its display memory in the loader's layout.
  std::string RenderWithDump(const std::string& flags, bool offscreen) {
    std::string script = ReadFile(std::string(WD_SOURCE_DIR) + "/examples/region.calls");
    script += "\n.dump planes visible.bin\n";
    if (offscreen) script += ".dump offscreen off.bin\n.png render-off.png offscreen\n";
    const std::string path = Write("region.calls", script);
    // The zoomed render first: its `.png` is zoomed too, and the plain one replaces it.
    RunResult r = Execute("render -q " + Quoted(path) + " -o render-zoom3.png --zoom 3 " + flags);
    EXPECT_EQ(r.status, 0) << r.err;
    r = Execute("render -q " + Quoted(path) + " -o render.png " + flags);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string visible = ReadFile(Path("visible.bin"));
    const std::string off = offscreen ? ReadFile(Path("off.bin")) : "";
    EXPECT_EQ(visible.size(), 4 * kVisibleBytes);
    EXPECT_EQ(off.size() % 4, 0u);
    const size_t offBytes = off.size() / 4;
    std::string dump;
    for (size_t p = 0; p < 4; ++p)
      dump += visible.substr(p * kVisibleBytes, kVisibleBytes) + off.substr(p * offBytes, offBytes);
    return Write("PLANES.BIN", dump);
  }
};

TEST_F(Planes2PngCommand, ADumpOfANativeRenderGivesTheVeryPngRenderWrites) {
  struct Case {
    const char* flags;
    size_t dumpBytes;
    bool offscreen;  // the planes hold rows past 767
  };
  const Case cases[] = {
      {"", 4 * 128 * 1024, true},
      {"--planes 256", 4 * 256 * 1024, true},
      {"--planes 96", 4 * 96 * 1024, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    for (const auto& e : fs::directory_iterator(Path(""))) fs::remove(e.path());
    const std::string dump = RenderWithDump(c.flags, c.offscreen);
    ASSERT_EQ(ReadFile(dump).size(), c.dumpBytes);
    RunResult r = Execute("planes2png PLANES.BIN -o screen.png");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_TRUE(SameFile("screen.png", "render.png"));
    r = Execute("planes2png PLANES.BIN --zoom 3 -o screen3.png");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameFile("screen3.png", "render-zoom3.png"));
    r = Shell("cat PLANES.BIN | \"$WD\" planes2png - -o - > piped.png");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameFile("piped.png", "render.png"));
    r = Execute("planes2png PLANES.BIN --offscreen -o off.png");
    if (c.offscreen) {
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(SameFile("off.png", "render-off.png"));
      // The region store and the save-under are there to be shown.
      const std::string offBytes = ReadFile(Path("off.bin"));
      EXPECT_NE(offBytes.find_first_not_of('\0'), std::string::npos);
    } else {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err,
                "wd1024 planes2png: PLANES.BIN: there is no display memory past row 767: the "
                "planes hold 96 KB\n");
      EXPECT_FALSE(Files().count("off.png"));
    }
  }
}

TEST_F(Planes2PngCommand, WhatIsNoPlaneDumpIsRefusedAndNothingIsWritten) {
  Write("short.bin", std::string(4 * 128 * 1024 - 1, '\0'));
  Write("long.bin", std::string(4 * 256 * 1024 + 5, '\0'));
  Write("good.bin", std::string(4 * 128 * 1024, '\0'));
  struct Case {
    std::string args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"short.bin -o out.png", 2,
       "wd1024 planes2png: short.bin: 524287 bytes is no plane dump: that is 4 planes of 96, 128 "
       "or 256 KB (393216, 524288 or 1048576 bytes), plane 0 first\n"},
      {"long.bin -o out.png", 2,
       "wd1024 planes2png: long.bin: more than 1048576 bytes is no plane dump: that is 4 planes "
       "of 96, 128 or 256 KB (393216, 524288 or 1048576 bytes), plane 0 first\n"},
      {"missing.bin -o out.png", 2,
       "wd1024 planes2png: missing.bin: cannot open it: No such file or directory\n"},
      {"good.bin -o no/such/folder/out.png", 1, ""},
      {"good.bin", 2, ""},
      {"good.bin -o out.png --zoom 9", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = Execute("planes2png " + c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    } else {
      EXPECT_NE(r.err, "");
    }
    EXPECT_EQ(Files(), (std::set<std::string>{"short.bin", "long.bin", "good.bin"}));
  }
}

}  // namespace
}  // namespace wd::test
