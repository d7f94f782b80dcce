// The wd1024 program's exits: every failure is an exit status and a message, never a silent
// loss or a crash, and the memory a run needs does not grow with its script.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <random>
#include <string>

#include "support/command_fixture.h"

namespace wd::test {
namespace {

class ExitStatus : public CommandTest {
 public:
  using CommandTest::Shell;
};

constexpr const char* kPrinting = "OpenGraphics @cap 1 @st\nSetColor 5\nGetColor\n";

TEST_F(ExitStatus, WriteErrorsOnStandardOutputEndWithOne) {
  Write("s.calls", kPrinting);
  for (const char* command : {"trace s.calls", "render s.calls", "render s.calls --stats"}) {
    SCOPED_TRACE(command);
    const RunResult r = Shell("\"$WD\" " + std::string(command) + " >/dev/full; echo $? >&2");
    EXPECT_NE(r.err.find("wd1024: cannot write to standard output"), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with("\n1\n")) << r.err;
  }
  // With the PNG on standard output what the calls print goes to standard error: when that
  // fails, the PNG is not written either.
  const RunResult r = Shell("\"$WD\" render s.calls -o - 2>/dev/full; echo $? >status");
  EXPECT_EQ(ReadFile(Path("status")), "1\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(ExitStatus, ReadsThatFailOrNeverEndAreErrors) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      // Read before as an empty script, which "ran" with exit status 0.
      {"/proc/self/mem", "/proc/self/mem: cannot read: Input/output error\n"},
      // Read before until memory ran out.
      {"/dev/zero",
       "/dev/zero:1: the line is longer than 1048576 bytes, the most a line may hold\n"},
      {".", ".: cannot read: it is a directory\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = Shell(std::string("timeout 60 \"$WD\" render ") + c.script + " -o out.png");
    EXPECT_EQ(r.status, 2) << c.script;
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(fs::exists(Path("out.png")));
  }
}

TEST_F(ExitStatus, TheScriptCanComeFromStandardInput) {
  RunResult r =
      Shell("printf 'SetColor 9\\nGetColor\\n.png mid.png\\n' | \"$WD\" render - -o out.png");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "GetColor -> 9\n");
  EXPECT_TRUE(fs::exists(Path("out.png")));
  EXPECT_TRUE(fs::exists(Path("mid.png")));
  r = Shell("printf 'SetColor 9\\nGetColr\\n' | \"$WD\" trace -");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "<stdin>:2: unknown entry `GetColr` (did you mean `GetColor`?)\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(ExitStatus, UsageMistakesInOutputNames) {
  Write("s.calls", "SetColor 1\n");
  RunResult r = Execute("render s.calls -o ''");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "wd1024 render: -o needs a file name\n");
  r = Execute("render s.calls --frames ''");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "wd1024 render: --frames needs a folder name\n");
  EXPECT_EQ(Files(), std::set<std::string>{"s.calls"});
}

TEST_F(ExitStatus, ARuntimeErrorNamesItsLine) {
  // No display memory past row 767 for an off-screen picture is found as the line runs: before,
  // the message named the file alone.
  Write("s.calls", ".machine planes=96\nOpenGraphics @c 1 @s\n.png o.png offscreen\n");
  const RunResult r = Execute("render -q s.calls");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "s.calls:3: no display memory past row 767 for .png offscreen: the planes hold 96 "
            "KB\n");
  EXPECT_FALSE(fs::exists(Path("o.png")));
  // Raw pointers that made GetScreenSize write over the driver's own entry table, so that the
  // dump's GetCaptureBuffer found no routine, are refused before anything runs.
  Write("t.calls", "GetScreenSize 1102:0088 1102:0088\n.dump capture c.bin\n");
  const RunResult t = Execute("render t.calls");
  EXPECT_EQ(t.status, 2);
  EXPECT_TRUE(
      t.err.starts_with("t.calls:1: the far pointer 1102:0088 (argument 1 of "
                        "GetScreenSize) writes into the driver's own memory"))
      << t.err;
  EXPECT_FALSE(fs::exists(Path("c.bin")));
}

TEST_F(ExitStatus, MessagesShowControlBytesAndCutLongTokens) {
  Write("s.calls", "\rSetColr 1\nSetColor " + std::string(200, '7') + "\n");
  const RunResult r = Execute("render s.calls");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "s.calls:1: unknown entry `\\x0DSetColr` (did you mean `SetColor`?)\n"
            "s.calls:2: number `" +
                std::string(60, '7') +
                "...` is out of range -32768..65535 (argument 1 of SetColor)\n");
}

TEST_F(ExitStatus, AFlagGivenAValueItCannotReadIsAUsageMistake) {
  Write("s.calls", kPrinting);
  for (const char* value : {"Q", "abc"}) {
    const RunResult r = Execute(std::string("trace s.calls --all-writes=") + value);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("wd1024 trace: Could not convert: --all-writes = ") + value +
                         "\nRun with --help for more information.\n");
  }
}

TEST_F(ExitStatus, MessagesShowControlBytesOfTheCommandLineWords) {
  Write("s.calls", kPrinting);
  struct Case {
    const char* args;  // after "$WD"; $(printf ..) makes the control bytes
    const char* err;
  };
  const Case cases[] = {
      {"render s.calls \"$(printf 'a\\001b')\"",
       "wd1024 render: The following argument was not expected: a\\x01b\nRun with --help for more "
       "information.\n"},
      {"trace s.calls --only \"$(printf 'ports\\033')\"",
       "wd1024 trace: --only: takes ports, banks, dos, bios and memory, separated by commas, not "
       "`ports\\x1B`\n"
       "Run with --help for more information.\n"},
      {"\"$(printf 'ren\\rder')\" s.calls",
       "wd1024: unknown command `ren\\x0Dder` (did you mean `render`?); the commands are render, "
       "trace, view, compare, planes2png and help (wd1024 --help)\n"},
      {"help \"$(printf 'Li\\tne')\"",
       "wd1024 help: no entry or command `Li\\x09ne` (did you mean `Line`?); `wd1024 help script` "
       "lists every entry, `wd1024 --help` the help topics\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = Execute(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
  }
  // A script's machine keys and values.
  Write("m.calls", ".machine pl\x01nes=96\n.machine planes=9\x02\n");
  const RunResult machine = Execute("render m.calls");
  EXPECT_EQ(machine.status, 2);
  EXPECT_EQ(machine.err,
            "m.calls:1: unknown machine key `pl\\x01nes` (did you mean `planes`?) (there are "
            "planes, mode-5d, second-bank, memory-top, free-memory, video-mode)\n"
            "m.calls:2: `planes=9\\x02`: display memory per plane is 96, 128 or 256 (KB)\n");
  // An output that cannot be written.
  for (const char* command : {"render", "trace"}) {
    const RunResult r =
        Execute(std::string(command) + " s.calls -o \"$(printf 'no\\001dir')/x.png\"");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(r.err.find("no")),
              "no\\x01dir/x.png: cannot write: No such file or directory\n");
  }
  // The --expect picture's name, when it does not read and when the screen differs from it.
  const RunResult missing = Execute("render -q s.calls --expect \"$(printf 'no\\030.png')\"");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(
      missing.err,
      "wd1024 render: --expect no\\x18.png: cannot read the PNG: No such file or directory\n");
  const RunResult differs = Shell(
      "\"$WD\" render -q s.calls --zoom 2 -o big.png && cp big.png \"$(printf 'b\\001.png')\" && "
      "\"$WD\" render -q s.calls --expect \"$(printf 'b\\001.png')\"");
  EXPECT_EQ(differs.status, 1);
  // --expect is an output: the comparison alone is told, no warning that nothing is written.
  EXPECT_TRUE(differs.err.starts_with("wd1024 render: the screen and b\\x01.png differ"))
      << differs.err;
}

// A file that is no script ends in a page of errors: the first 100, then the count of the rest
// (random bytes made millions of lines before).
TEST_F(ExitStatus, ErrorsStopAfterAHundredLinesWithTheCountOfTheRest) {
  for (const int bad : {100, 150}) {
    std::string script = "OpenGraphics @c 1 @s\n";
    for (int i = 0; i < bad; ++i) script += "Bogus " + std::to_string(i) + "\n";
    Write("bad.calls", script);
    std::string expected;
    for (int i = 0; i < 100; ++i)
      expected += "bad.calls:" + std::to_string(i + 2) + ": unknown entry `Bogus`\n";
    if (bad > 100) expected += "bad.calls: 50 more errors not shown (150 in all)\n";
    for (const char* command : {"render bad.calls -o x.png", "trace bad.calls"}) {
      SCOPED_TRACE(std::string(command) + ", " + std::to_string(bad) + " errors");
      const RunResult r = Execute(command);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, expected);
    }
  }
}

// The smallest address-space limit, in KB, under which the program renders a small script, or
// 0 when it needs more than 400 MB (a sanitizer build reserves far more).
int SmallestWorkingLimit(ExitStatus& t, const std::string& script) {
  for (int mb = 16; mb <= 400; mb += 8) {
    const RunResult r = t.Shell("ulimit -v " + std::to_string(mb * 1024) + " && \"$WD\" render " +
                                script + " -o small.png");
    if (r.status == 0) return mb * 1024;
  }
  return 0;
}

TEST_F(ExitStatus, MemoryDoesNotGrowWithTheScript) {
  Write("small.calls", "OpenGraphics @c 1 @s\nSetClipWindow 0 0 1023 767\nLine 0 0 9 9\n");
  const int limit = SmallestWorkingLimit(*this, "small.calls");
  if (limit == 0) GTEST_SKIP() << "the program needs more than 400 MB of address space here";
  // 200,000 calls, 4 MB of script: the whole script and its steps once took 100 MB more.
  std::string big = "OpenGraphics @c 1 @s\nSetClipWindow 0 0 1023 767\n";
  for (int i = 0; i < 100000; ++i)
    big += "Line " + std::to_string(i % 1000) + " 5 700 " + std::to_string(i % 700) + "\nText \"R" +
           std::to_string(i) + "\" 40 40\n";
  Write("big.calls", big);
  const RunResult r = Shell("ulimit -v " + std::to_string(limit + 16 * 1024) +
                            " && \"$WD\" render big.calls -o big.png");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  // A frame after each of 800 calls on a screen of 100,000 random dots, some 200 KB each: the
  // frames were held in memory until the end, 160 MB of them.
  std::string framed = "OpenGraphics @c 1 @s\nSetClipWindow 0 0 1023 767\nSetOrigin 0 0\n";
  std::mt19937 rng(5);
  for (int c = 0; c < 10; ++c) {
    framed += "SetColor " + std::to_string(1 + c) + "\nPlotPoints 10001 words(0 0";
    for (int i = 0; i < 10000; ++i)
      framed += " " + std::to_string(rng() % 1024) + " " + std::to_string(rng() % 768);
    framed += ")\n";
  }
  for (int i = 0; i < 780; ++i)
    framed += "Line " + std::to_string(i) + " 0 " + std::to_string(i) + " 9\n";
  Write("framed.calls", framed);
  const RunResult f = Shell("ulimit -v " + std::to_string(limit + 16 * 1024) +
                            " && \"$WD\" render framed.calls --frames frames");
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_TRUE(fs::exists(Path("frames/frame-0803.png")));
}

TEST_F(ExitStatus, RunningOutOfMemoryIsExitOneWithAMessage) {
  Write("small.calls", "OpenGraphics @c 1 @s\nSetClipWindow 0 0 1023 767\nLine 0 0 9 9\n");
  const int limit = SmallestWorkingLimit(*this, "small.calls");
  if (limit == 0) GTEST_SKIP() << "the program needs more than 400 MB of address space here";
  // Under each limit below the one that works the program either cannot start at all (the
  // loader's exit 127, or the libraries' own start-up before main, which --version shows) or
  // runs out of memory somewhere on the way; that must end in exit 1 and a message, not in an
  // abort (exit 134 before) or a crash.
  int outOfMemory = 0;
  for (int kb = limit - 8 * 1024; kb < limit; kb += 256) {
    const std::string ulimit = "ulimit -v " + std::to_string(kb) + " && ";
    if (Shell(ulimit + "\"$WD\" --version").status != 0) continue;
    const RunResult r = Shell(ulimit + "\"$WD\" render small.calls -o small.png");
    if (r.status == 0) continue;
    ++outOfMemory;
    EXPECT_EQ(r.status, 1) << kb << " KB: " << r.err;
    EXPECT_NE(r.err.find("out of memory"), std::string::npos) << kb << " KB: " << r.err;
  }
  EXPECT_GT(outOfMemory, 0);
}

// One rule for every command, stated in each one's help: 0 success or the same pictures, 1
// pictures that differ or an output that could not be written, 2 a usage mistake or a bad
// script (or input picture).
TEST_F(ExitStatus, EveryCommandFollowsOneRuleThatItsHelpStates) {
  const std::string rule =
      "EXIT STATUS\n"
      "  0  success; for compare and --expect, the pictures are the same\n"
      "  1  the pictures differ, or an output (a file, a stream, the window) could not be "
      "written\n"
      "  2  a usage mistake, a bad script or a step that failed, a picture that does not read\n";
  for (const char* help : {"--help", "render --help", "trace --help", "view --help",
                           "compare --help", "help --help", "help render", "help compare"}) {
    const RunResult r = Execute(help);
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_NE(r.out.find(rule), std::string::npos) << help << "\n" << r.out;
  }
  Write("s.calls", "SetColor 2\n");
  Write("bad.calls", "SetColor\n");
  Write("fails.calls", ".dump capture c.bin\n");
  ASSERT_EQ(Execute("render s.calls -o a.png").status, 0);
  ASSERT_EQ(Execute("render s.calls -o big.png --zoom 2").status, 0);
  Write("junk.png", "no picture");
  const struct {
    const char* args;
    int status;
  } cases[] = {
      {"render s.calls -o b.png", 0},
      {"render s.calls --expect a.png -o c.png", 0},
      {"render s.calls --expect big.png -o c.png", 1},
      {"render s.calls -o no/such/folder/a.png", 1},
      {"render bad.calls -o a.png", 2},
      {"render fails.calls -o a.png", 2},
      {"render s.calls --expect junk.png", 2},
      {"render s.calls --zoom 0", 2},
      {"trace s.calls", 0},
      {"trace s.calls -o no/such/folder/t.txt", 1},
      {"trace bad.calls", 2},
      {"trace fails.calls", 2},
      {"trace s.calls --only nothing", 2},
      {"view s.calls --zoom 7", 2},
      {"view bad.calls", 2},
      {"compare a.png b.png", 0},
      {"compare a.png big.png", 1},
      {"compare a.png big.png -o d.png", 1},
      {"compare a.png a.png -o no/such/folder/d.png", 1},
      {"compare a.png junk.png", 2},
      {"compare a.png", 2},
      {"help Line", 0},
      {"help NoSuchThing", 2},
      {"nosuchcommand", 2},
  };
  for (const auto& c : cases) {
    const RunResult r = Execute(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
  }
}

}  // namespace
}  // namespace wd::test
