// `--driver`: the names it takes, and an image that cannot be loaded, which ends the run with a
// reason before anything is written.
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
    ::unsetenv("WD1024_IMAGE");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(Files(), (std::set<std::string>{"a.calls", "BROKEN.EXE"}));
  }
}

}  // namespace
}  // namespace wd::test
