// `--driver`: the names it takes, an image that cannot be loaded, which ends the run with a
// reason before anything is written, and the x86 emulator library, which only the image driver
// loads.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/command_fixture.h"

namespace wd::test {
namespace {

using CliDriver = CommandTest;

TEST_F(CliDriver, RefusesAnUnknownDriver) {
  Write("a.calls", "SetColor 3\n");
  const RunResult r = Execute("render a.calls --driver emulated -o a.png");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--driver"), std::string::npos) << r.err;
  EXPECT_EQ(Files(), (std::set<std::string>{"a.calls"}));
}

TEST_F(CliDriver, AnImageThatCannotBeLoadedWritesNothing) {
  Write("a.calls", "SetColor 3\n");
  Write("BROKEN.EXE", "MZ and no more");
  const struct {
    const char* file;
    const char* says;
  } cases[] = {{"MISSING.EXE", "no driver image at"}, {"BROKEN.EXE", "BROKEN.EXE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ::setenv("WD1024_IMAGE", Path(c.file).c_str(), 1);
    const RunResult r = Execute("render a.calls --driver image -o a.png");
    // The viewer says so as well, before it looks for a display (it ended on an uncaught
    // exception).
    const RunResult view = Shell("DISPLAY= \"$WD\" view a.calls --driver image");
    ::unsetenv("WD1024_IMAGE");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(Files(), (std::set<std::string>{"a.calls", "BROKEN.EXE"}));
    if (WD_HAVE_VIEWER) {
      EXPECT_EQ(view.status, 2) << view.err;
      EXPECT_TRUE(view.err.starts_with("a.calls: ")) << view.err;
      EXPECT_NE(view.err.find(c.says), std::string::npos) << view.err;
    }
  }
}

// The dynamic loader names every library it loads (LD_DEBUG=files): a run that does not use
// the image driver must not load the emulator's.
TEST_F(CliDriver, RunsWithoutTheImageDriverDoNotLoadTheEmulator) {
  Write("a.calls", "OpenGraphics @cap 1 @status\nSetColor 3\nFillBox 0 0 20 20\n");
  for (const char* args : {"--version", "render -q a.calls -o a.png", "trace a.calls -o a.trace"}) {
    SCOPED_TRACE(args);
    const RunResult r = Shell(std::string("LD_DEBUG=files \"$WD\" ") + args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("file=libstdc++"), std::string::npos) << "no loader report: " << r.err;
    EXPECT_EQ(r.err.find("libunicorn"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace wd::test
