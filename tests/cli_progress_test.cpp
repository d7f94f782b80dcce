// The progress line of a long run: drawn on standard error when that is a terminal (here a
// pseudo-terminal), erased before anything else is written there and at the end, and never
// written into a pipe or a file. WD1024_PROGRESS_DELAY_MS=0 stands in for a run longer than 2 s.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/command_fixture.h"

namespace wd::test {
namespace {

class ProgressLine : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    std::string script = "OpenGraphics @c 1 @s\nSetClipWindow 0 0 1023 767\nSetXorMode\n";
    for (int i = 0; i < 200; ++i) script += "FillBox 0 0 1023 767\n";
    script += "SetColor 16\n";  // line 204: a warning while the line shows
    for (int i = 0; i < 200; ++i) script += "FillBox 0 0 1023 767\n";
    Write("long.calls", script);
  }

  struct Ran {
    int status = -1;
    std::string terminal;  // what reached the pseudo-terminal (standard error)
  };

  // Runs wd1024 with standard error on a pseudo-terminal and standard output into out.txt.
  Ran OnTerminal(const std::vector<std::string>& args, const char* delayMs) {
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      if (::chdir(dir_.c_str()) != 0) ::_exit(99);
      const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, STDOUT_FILENO);
      if (delayMs)
        ::setenv("WD1024_PROGRESS_DELAY_MS", delayMs, 1);
      else
        ::unsetenv("WD1024_PROGRESS_DELAY_MS");
      std::vector<char*> argv = {const_cast<char*>("wd1024")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(WD1024_PATH, argv.data());
      ::_exit(98);
    }
    Ran r;
    if (pid < 0) {
      ADD_FAILURE() << "forkpty failed";
      return r;
    }
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) {
        r.terminal.append(buf, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // EIO once the program has gone
      }
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }
};

TEST_F(ProgressLine, ShowsOnATerminalAndIsErasedBeforeOtherTextAndAtTheEnd) {
  const Ran r = OnTerminal({"render", "long.calls", "-o", "out.png"}, "0");
  EXPECT_EQ(r.status, 0) << r.terminal;
  EXPECT_NE(r.terminal.find("\rwd1024 render: 1 of 404 calls (0%), "), std::string::npos)
      << r.terminal;
  EXPECT_NE(r.terminal.find(" calls/s\x1b[K"), std::string::npos) << r.terminal;
  // The warning stands on a line of its own, the progress line erased before it.
  EXPECT_NE(r.terminal.find("\r\x1b[Klong.calls:204: warning: "), std::string::npos) << r.terminal;
  // Nothing of it is left when the run ends.
  EXPECT_TRUE(r.terminal.ends_with("\r\x1b[K")) << r.terminal;
  // What the calls print went to standard output, without a trace of the line.
  const std::string out = ReadFile(Path("out.txt"));
  EXPECT_EQ(out, "OpenGraphics -> 0\nc=9BFFh\ns=0\n");

  const Ran trace = OnTerminal({"trace", "long.calls", "-o", "t.txt"}, "0");
  EXPECT_EQ(trace.status, 0) << trace.terminal;
  EXPECT_NE(trace.terminal.find("\rwd1024 trace: "), std::string::npos) << trace.terminal;
  EXPECT_TRUE(trace.terminal.ends_with("\r\x1b[K")) << trace.terminal;
  EXPECT_EQ(ReadFile(Path("t.txt")).find("calls/s"), std::string::npos);
}

TEST_F(ProgressLine, NeverInAPipeOrAFileNorInAShortRun) {
  // Standard error into a file and into a pipe.
  for (const char* command : {"WD1024_PROGRESS_DELAY_MS=0 \"$WD\" render long.calls -o a.png",
                              "WD1024_PROGRESS_DELAY_MS=0 \"$WD\" render long.calls -o a.png "
                              "2>&1 | cat >&2",
                              "WD1024_PROGRESS_DELAY_MS=0 \"$WD\" trace long.calls -o t.txt"}) {
    const RunResult r = Shell(command);
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_EQ(r.err.find("calls/s"), std::string::npos) << command << "\n" << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << command;
  }
  // On a terminal, a run shorter than 2 s shows none.
  Write("short.calls", "SetColor 2\nSetColor 3\n");
  const Ran r = OnTerminal({"render", "short.calls", "-o", "s.png"}, nullptr);
  EXPECT_EQ(r.status, 0) << r.terminal;
  EXPECT_EQ(r.terminal, "");
}

}  // namespace
}  // namespace wd::test
