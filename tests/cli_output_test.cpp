// What wd1024 does to the files it is told to write: links followed, modes kept, devices and
// FIFOs written through and never replaced, standard output for "-", names that are no PNG's
// refused; and every file of a run written together, or none, also when the run is
// interrupted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/command_fixture.h"
#include "support/png_decode.h"

namespace wd::test {
namespace {

// Draws one pixel of colour 12 at (3, 2).
constexpr const char* kScript =
    "OpenGraphics @c 1 @s\nSetClipWindow 0 0 1023 767\nSetColor 12\nLine 3 2 3 2\n";

bool HoldsTheDrawing(const std::string& bytes) {
  const DecodedPng png = DecodePng(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  if (!png.ok || png.width != 1024 || png.height != 768) return false;
  std::vector<uint8_t> expected(1024 * 768, 0);
  expected[2 * 1024 + 3] = 12;
  return png.indices == expected;
}

class OutputFiles : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    Write("s.calls", kScript);
  }
  struct stat Lstat(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::lstat(Path(name).c_str(), &st), 0) << name;
    return st;
  }
};

TEST_F(OutputFiles, ALinkIsFollowedAndStaysALink) {
  fs::create_directory(Path("real"));
  fs::create_symlink("real/target.png", Path("link.png"));  // not there yet: made
  ASSERT_EQ(Execute("render s.calls -o link.png").status, 0);
  EXPECT_TRUE(S_ISLNK(Lstat("link.png").st_mode));
  EXPECT_TRUE(HoldsTheDrawing(ReadFile(Path("real/target.png"))));
  // Once more onto the file the link now leads to; no temporary file is left in either folder.
  ASSERT_EQ(Execute("render s.calls -o link.png").status, 0);
  EXPECT_TRUE(S_ISLNK(Lstat("link.png").st_mode));
  EXPECT_EQ(Files(), (std::set<std::string>{"s.calls", "real", "link.png"}));
  EXPECT_EQ(fs::directory_entry(Path("real/target.png")).exists(), true);
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("real")), fs::directory_iterator()), 1);
}

TEST_F(OutputFiles, AReplacedFileKeepsItsMode) {
  for (const mode_t mode : {0600, 0640, 0755}) {
    Write("out.png", "old");
    ASSERT_EQ(::chmod(Path("out.png").c_str(), mode), 0);
    ASSERT_EQ(Execute("render s.calls -o out.png").status, 0);
    EXPECT_EQ(Lstat("out.png").st_mode & 07777, mode);
    EXPECT_TRUE(HoldsTheDrawing(ReadFile(Path("out.png"))));
  }
}

TEST_F(OutputFiles, AFileWithOtherLinksIsWrittenInPlace) {
  Write("out.png", "old");
  ASSERT_EQ(::link(Path("out.png").c_str(), Path("other.png").c_str()), 0);
  ASSERT_EQ(Execute("render s.calls -o out.png").status, 0);
  EXPECT_EQ(Lstat("out.png").st_ino, Lstat("other.png").st_ino);
  EXPECT_TRUE(HoldsTheDrawing(ReadFile(Path("other.png"))));
}

TEST_F(OutputFiles, AFifoIsWrittenThroughAndStays) {
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  // The reader takes what arrives; the program may name the FIFO as a PNG without .png.
  // (A program that replaces the FIFO leaves the reader waiting: the timeout ends it.)
  EXPECT_EQ(Shell("timeout 30 cat pipe > got & \"$WD\" render s.calls -o pipe >/dev/null; s=$?; "
                  "wait; exit $s")
                .status,
            0);
  EXPECT_TRUE(S_ISFIFO(Lstat("pipe").st_mode));
  EXPECT_TRUE(HoldsTheDrawing(ReadFile(Path("got"))));
}

TEST_F(OutputFiles, ADeviceIsWrittenThroughAndNeverReplaced) {
  // A device node of the test's own (the null device): making one takes root, as CI runs.
  if (::mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "making a device node needs root";
  EXPECT_EQ(Execute("render s.calls -o null").status, 0);
  EXPECT_TRUE(S_ISCHR(Lstat("null").st_mode));
  Write("d.calls", std::string(kScript) + ".png null\n.dump planes null\n");
  EXPECT_EQ(Execute("render d.calls").status, 0);
  EXPECT_TRUE(S_ISCHR(Lstat("null").st_mode));
  EXPECT_EQ(Files(), (std::set<std::string>{"s.calls", "d.calls", "null"}));
}

// The tests name no device or link of the system's own: a program that got it wrong would
// replace it. They make their own, in their folder.
TEST_F(OutputFiles, DashAndStandardOutputNamesWriteThePngThere) {
  Write("p.calls", std::string(kScript) + "GetColor\n");
  // As /dev/stdout is: a link to the open file in /proc.
  fs::create_symlink("/proc/self/fd/1", Path("stdout"));
  for (const char* name : {"-", "stdout", "/dev/fd/1"}) {
    SCOPED_TRACE(name);
    const RunResult r = Execute(std::string("render p.calls -o ") + name);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(HoldsTheDrawing(r.out));
    // What the calls print goes to standard error, which keeps the PNG clean.
    EXPECT_TRUE(r.err.ends_with("GetColor -> 12\n")) << r.err;
  }
  EXPECT_TRUE(S_ISLNK(Lstat("stdout").st_mode));
  EXPECT_EQ(Files(), (std::set<std::string>{"s.calls", "p.calls", "stdout"}));
}

TEST_F(OutputFiles, NamesThatAreNoPngsAreRefused) {
  RunResult r = Execute("render s.calls -o out.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "out.txt: a PNG's file name ends in .png (or names a device, a FIFO or -)\n");
  Write("t.calls", std::string(kScript) + ".png shot\n");
  r = Execute("render t.calls");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "t.calls:5: a PNG's file name ends in .png (or names a device, a FIFO or -), not "
            "`shot`\n");
  fs::create_directory(Path("folder.png"));
  r = Execute("render s.calls -o folder.png");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "folder.png: cannot write: it is a folder\n");
  EXPECT_EQ(Files(), (std::set<std::string>{"s.calls", "t.calls", "folder.png"}));
}

TEST_F(OutputFiles, ARunThatFailsLateWritesNoneOfItsFiles) {
  Write("a.png", "old");
  struct Case {
    std::string script;
    std::string message;
  } cases[] = {
      // The last output cannot be made: before, a.png and b.dump were written already.
      {std::string(kScript) + ".png a.png\n.dump planes b.dump\n.png no/such/c.png\n",
       "s2.calls:7: no/such/c.png: cannot write: No such file or directory\n"},
      // A step fails after two files were staged.
      {std::string(kScript) + ".png a.png\n.dump planes b.dump\nCloseGraphics\n.dump capture c\n",
       "s2.calls:8: no capture buffer is held\n"},
  };
  for (const Case& c : cases) {
    Write("s2.calls", c.script);
    const RunResult r = Execute("render s2.calls -o out.png --frames frames");
    EXPECT_NE(r.status, 0) << c.script;
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(ReadFile(Path("a.png")), "old");
    EXPECT_EQ(Files(), (std::set<std::string>{"s.calls", "s2.calls", "a.png"})) << c.script;
  }
}

// A frames folder that could only fail at the end, when the other files would have taken their
// places already: refused before any file changes.
TEST_F(OutputFiles, AFramesFolderThatCannotBeMadeWritesNoneOfTheFiles) {
  ASSERT_EQ(::symlink("nothing", Path("nowhere").c_str()), 0);
  struct Case {
    std::string args;
    std::string message;
  } cases[] = {
      {"render s.calls --frames f.png -o f.png",
       "f.png: cannot write: f.png is made as a folder of outputs\n"},
      {"render s2.calls -o a.png --frames f.png",
       "s2.calls:5: ./f.png: cannot write: f.png is made as a folder of outputs\n"},
      {"render s.calls -o a.png --frames nowhere",
       "nowhere: cannot make the folder: it is a link to nothing\n"},
  };
  Write("s2.calls", std::string(kScript) + ".png ./f.png\n");
  for (const Case& c : cases) {
    const RunResult r = Execute(c.args);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.err, c.message) << c.args;
    EXPECT_EQ(Files(), (std::set<std::string>{"s.calls", "s2.calls", "nowhere"})) << c.args;
  }
}

// Sets or clears a file's immutable flag; false where the file system or the user cannot.
bool SetImmutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return ok;
}

// A file that may not be replaced is found only when its turn comes to take its place: the
// files placed before it are undone, a replaced one has its old contents again.
TEST_F(OutputFiles, AFileThatMayNotBeReplacedUndoesTheFilesPlacedBeforeIt) {
  Write("old.png", "old");
  Write("locked.png", "locked");
  if (!SetImmutable(Path("locked.png"), true))
    GTEST_SKIP() << "an immutable file needs root and a file system that has them";
  Write("s2.calls", std::string(kScript) + ".png old.png\n.png new.png\n.dump planes new.dump\n");
  const RunResult r = Execute("render s2.calls -o locked.png");
  EXPECT_TRUE(SetImmutable(Path("locked.png"), false));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "locked.png: cannot write: Operation not permitted\n");
  EXPECT_EQ(Files(), (std::set<std::string>{"s.calls", "s2.calls", "old.png", "locked.png"}));
  EXPECT_EQ(ReadFile(Path("old.png")), "old");
  EXPECT_EQ(ReadFile(Path("locked.png")), "locked");
}

TEST_F(OutputFiles, AFullDeviceWrittenAtTheEndLeavesTheOtherFilesUnwritten) {
  // The full device (1, 7) of the test's own.
  if (::mknod(Path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "making a device node needs root";
  Write("a.png", "old");
  // A device is written when the run is over, before any file takes its place: a full one
  // fails then, and the files beside it are not put in place.
  Write("s2.calls", std::string(kScript) + ".png a.png\n.dump planes b.dump\n.dump planes full\n");
  const RunResult r = Execute("render s2.calls -o out.png --frames frames");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "full: cannot write: No space left on device\n");
  EXPECT_EQ(ReadFile(Path("a.png")), "old");
  EXPECT_TRUE(S_ISCHR(Lstat("full").st_mode));
  EXPECT_EQ(Files(), (std::set<std::string>{"s.calls", "s2.calls", "a.png", "full"}));
}

TEST_F(OutputFiles, FramesGoIntoAnExistingFolderTogether) {
  fs::create_directory(Path("frames"));
  Write("frames/keep.txt", "mine");
  ASSERT_EQ(Execute("render s.calls --frames frames").status, 0);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(Path("frames")))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"keep.txt", "frame-0001.png", "frame-0002.png",
                                          "frame-0003.png", "frame-0004.png"}));
  EXPECT_TRUE(HoldsTheDrawing(ReadFile(Path("frames/frame-0004.png"))));
}

// A descriptor 0, 1 or 2 closed when the program starts is never given to a file it opens: a
// staged output given number 1 was copied into itself, "-" meaning it, until the disk was full.
// Each run is bounded by a small file size limit (the shell's ulimit -f, in KiB), so that the
// fault, if it comes back, ends at 4 MiB.
TEST_F(OutputFiles, ClosedStandardDescriptorsStayClosedForEveryCommand) {
  Write("s.calls", std::string(kScript) + "GetColor\n");
  ASSERT_EQ(Execute("render -q s.calls -o a.png").status, 0);
  const std::string png = ReadFile(Path("a.png"));
  ASSERT_EQ(Execute("compare a.png a.png -o d.png").status, 0);
  const std::string diff = ReadFile(Path("d.png"));
  struct Case {
    const char* args;
    int fd;
    int status;
    std::string out;  // what reaches standard output; "png" for that file, "?" anything
    std::string err;
  } cases[] = {
      {"render -q s.calls -o -", 0, 0, "png", ""},
      {"render -q s.calls -o -", 1, 1, "", "-: cannot write: Bad file descriptor\n"},
      {"render -q s.calls -o -", 2, 0, "png", ""},
      {"render -q - -o -", 0, 2, "", "<stdin>: cannot read: Bad file descriptor\n"},
      {"render -q - -o - <s.calls", 1, 1, "", "-: cannot write: Bad file descriptor\n"},
      // The calls' results go to standard error, which is closed: they cannot be written.
      {"render s.calls -o -", 2, 1, "", ""},
      {"render s.calls -o out.png", 1, 1, "",
       "wd1024: cannot write to standard output: Bad file descriptor\n"},
      {"trace s.calls -o t.txt", 1, 0, "", ""},
      {"trace s.calls -o t.txt", 2, 0, "", ""},
      {"trace s.calls", 1, 1, "", "wd1024: cannot write to standard output\n"},
      {"compare a.png a.png -o -", 1, 1, "",
       "*wd1024 compare: -: cannot write: Bad file descriptor\n"},
      {"compare a.png a.png -o d.png", 2, 0, "?", ""},
      {"help Line", 1, 1, "", "wd1024: cannot write to standard output\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args) + " with " + std::to_string(c.fd) + " closed");
    const std::string close = c.fd == 0 ? "<&-" : c.fd == 1 ? ">&-" : "2>&-";
    // The output that would fill the disk is written where the limit holds it.
    const std::string redirect = c.fd == 1 ? " 2>err" : c.fd == 2 ? " >out" : " >out 2>err";
    fs::remove(Path("out"));
    fs::remove(Path("err"));
    const RunResult r = Shell("(ulimit -f 4096; exec \"$WD\" " + std::string(c.args) + redirect +
                              " " + close + ")");
    EXPECT_EQ(r.status, c.status);
    if (c.out != "?") EXPECT_EQ(ReadFile(Path("out")), c.out == "png" ? png : c.out);
    // "*": what ends standard error (before it, compare's result may come).
    if (c.fd != 2 && c.err.starts_with("*"))
      EXPECT_TRUE(ReadFile(Path("err")).ends_with(c.err.substr(1))) << ReadFile(Path("err"));
    else if (c.fd != 2)
      EXPECT_EQ(ReadFile(Path("err")), c.err);
  }
  EXPECT_EQ(ReadFile(Path("d.png")), diff);
  EXPECT_EQ(ReadFile(Path("a.png")), png);
  EXPECT_FALSE(fs::exists(Path("out.png")));
}

// A file its user may not write is refused, as cp refuses it, also as root; --force replaces it
// and keeps its mode.
TEST_F(OutputFiles, AReadOnlyFileIsReplacedOnlyWithForce) {
  Write("s2.calls", std::string(kScript) + ".dump planes ro.dump\n");
  Write("t.calls", kScript);
  struct Case {
    std::string args;
    std::string file;
    std::string message;
  } cases[] = {
      {"render s.calls -o ro.png", "ro.png",
       "ro.png: cannot write: the file is read-only (--force replaces it)\n"},
      {"render s2.calls -o out.png", "ro.dump",
       "s2.calls:5: ro.dump: cannot write: the file is read-only (--force replaces it)\n"},
      {"trace t.calls -o ro.txt", "ro.txt",
       "ro.txt: cannot write: the file is read-only (--force replaces it)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Write(c.file, "old");
    ASSERT_EQ(::chmod(Path(c.file).c_str(), 0444), 0);
    RunResult r = Execute(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(ReadFile(Path(c.file)), "old");
    EXPECT_FALSE(fs::exists(Path("out.png")));
    r = Execute(c.args + " --force");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFile(Path(c.file)), "old");
    EXPECT_EQ(Lstat(c.file).st_mode & 07777, 0444u);
    fs::remove(Path(c.file));
    fs::remove(Path("out.png"));
  }
}

// A closed pipe on standard output ends the run as it ends cat: by SIGPIPE (status 141 in the
// shell), quietly, with nothing written. Where SIGPIPE is ignored, the run ends with status 1
// and says why. Either way the user's files are untouched.
TEST_F(OutputFiles, AClosedPipeOnStandardOutputEndsTheRunWithNothingWritten) {
  std::string script = std::string(kScript) + ".png mine.png\n";
  for (int i = 0; i < 20000; ++i) script += "GetColor\n";
  Write("results.calls", script);
  Write("mine.png", "old");
  struct Case {
    std::string command;
    std::string status;
    std::string err;
  } cases[] = {
      {"render results.calls -o out.png", "141", ""},
      {"trace results.calls", "141", ""},
      {"render results.calls -o out.png", "1",
       "wd1024: cannot write to standard output: Broken pipe\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.status);
    const std::string ignore = c.status == "1" ? "trap '' PIPE; " : "";
    const RunResult r = Shell("{ " + ignore + "\"$WD\" " + c.command +
                              " 2>err; echo $? >status; } | head -c 10 >/dev/null");
    EXPECT_EQ(ReadFile(Path("status")), c.status + "\n");
    EXPECT_EQ(ReadFile(Path("err")), c.err);
    EXPECT_EQ(ReadFile(Path("mine.png")), "old");
    EXPECT_EQ(Files(),
              (std::set<std::string>{"s.calls", "results.calls", "mine.png", "status", "err"}));
  }
}

// A folder of frames from an earlier, longer run: its later frames go, with the run's other
// changes; a run that fails leaves all of them.
TEST_F(OutputFiles, FramesOfAnEarlierLongerRunAreRemovedWithTheCommit) {
  fs::create_directory(Path("frames"));
  const std::set<std::string> others = {"keep.txt", "frame-1.png", "frame-0002.txt",
                                        "frame-00x3.png"};
  for (const std::string& name : others) Write("frames/" + name, "mine");
  for (const char* name : {"frame-0001.png", "frame-0005.png", "frame-0344.png", "frame-12345.png"})
    Write(std::string("frames/") + name, "earlier");
  const auto names = [&] {
    std::set<std::string> n;
    for (const auto& e : fs::directory_iterator(Path("frames"))) n.insert(e.path().filename());
    return n;
  };
  const std::set<std::string> before = names();
  Write("bad.calls", std::string(kScript) + "CloseGraphics\n.dump capture c\n");
  EXPECT_EQ(Execute("render bad.calls --frames frames").status, 2);
  EXPECT_EQ(names(), before);
  EXPECT_EQ(ReadFile(Path("frames/frame-0005.png")), "earlier");

  ASSERT_EQ(Execute("render s.calls --frames frames").status, 0);
  std::set<std::string> expected = others;
  for (const char* name : {"frame-0001.png", "frame-0002.png", "frame-0003.png", "frame-0004.png"})
    expected.insert(name);
  EXPECT_EQ(names(), expected);
  EXPECT_TRUE(HoldsTheDrawing(ReadFile(Path("frames/frame-0004.png"))));
  EXPECT_EQ(Files(), (std::set<std::string>{"s.calls", "bad.calls", "frames"}));
}

// A run writing more than 10,000 files is told so.
TEST_F(OutputFiles, ARunOfManyFilesIsToldSo) {
  std::string script = "OpenGraphics @c 1 @s\n";
  for (int i = 0; i < 10001; ++i) script += ".dump trace t" + std::to_string(i) + ".txt\n";
  Write("many.calls", script);
  const RunResult r = Execute("render -q many.calls");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "wd1024 render: warning: the run writes 10001 files\n");
  EXPECT_EQ(Files().size(), 10003u);
}

// Starts `wd1024 args` in the test's folder and returns its process id.
pid_t Start(const fs::path& dir, const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(99);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    // A test run started in the background may ignore SIGINT, which the program then keeps.
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
    std::vector<char*> argv{const_cast<char*>(WD1024_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(WD1024_PATH, argv.data());
    ::_exit(98);
  }
  return pid;
}

// Files in `dir` and its folders, hidden ones included.
size_t CountFiles(const fs::path& dir) {
  size_t n = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

// A script of `lines` lines drawn after its .png line.
std::string LongScript(int lines) {
  std::string script = std::string(kScript) + ".png mine.png\n";
  for (int i = 0; i < lines; ++i) script += "Line 0 " + std::to_string(i % 768) + " 1023 0\n";
  return script;
}

// Starts the render of long.calls with a frame for each call, and returns once `staged` more
// files are in the folder (or a minute has passed).
pid_t StartLongRender(const fs::path& dir, size_t staged) {
  const size_t before = CountFiles(dir);
  const pid_t pid = Start(dir, {"render", "long.calls", "--frames", "frames", "-o", "mine.png"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (pid > 0 && CountFiles(dir) < before + staged &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return pid;
}

TEST_F(OutputFiles, AnInterruptedRunRemovesWhatItStagedAndKeepsTheUsersFiles) {
  Write("long.calls", LongScript(4000));
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    Write("mine.png", "old");
    // A good number of frames staged, then the interrupt.
    const pid_t pid = StartLongRender(dir_, 20);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, sig), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(Files(), (std::set<std::string>{"s.calls", "long.calls", "mine.png"}));
    EXPECT_EQ(ReadFile(Path("mine.png")), "old");
  }
}

// Interrupts in a burst, as a held Ctrl-C or an impatient kill gives them: a signal that comes
// while the first one's cleanup runs must not end the program before that cleanup is done.
TEST_F(OutputFiles, InterruptsInABurstStillRemoveEverythingStaged) {
  Write("long.calls", LongScript(6000));
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGINT, SIGTERM, SIGHUP, SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    Write("mine.png", "old");
    // Enough staged frames that removing them takes a while, then the signal in bursts until
    // the program has ended: one of them comes as the first is being taken.
    const pid_t pid = StartLongRender(dir_, 300);
    ASSERT_GT(pid, 0);
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0) {
      for (int i = 0; i < 8; ++i) ::kill(pid, sig);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ASSERT_EQ(ended, pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(Files(), (std::set<std::string>{"s.calls", "long.calls", "mine.png"}));
    EXPECT_EQ(ReadFile(Path("mine.png")), "old");
  }
}

// SIGQUIT and SIGXFSZ (a file past the size limit) remove what was staged, as the others do.
TEST_F(OutputFiles, QuitAndFileSizeSignalsAlsoRemoveWhatWasStaged) {
  // No core file from SIGQUIT in the test's folder.
  struct rlimit noCore {};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
  Write("long.calls", LongScript(4000));
  for (const int sig : {SIGQUIT, SIGXFSZ}) {
    SCOPED_TRACE(sig);
    Write("mine.png", "old");
    const pid_t pid = StartLongRender(dir_, 20);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, sig), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(Files(), (std::set<std::string>{"s.calls", "long.calls", "mine.png"}));
    EXPECT_EQ(ReadFile(Path("mine.png")), "old");
  }
}

// What a run killed outright (SIGKILL) staged carries its process id: a later run in the same
// folder removes it, and says so; what a live run staged stays.
TEST_F(OutputFiles, ALaterRunRemovesWhatAKilledRunLeft) {
  Write("long.calls", LongScript(4000));
  Write("mine.png", "old");
  const pid_t pid = StartLongRender(dir_, 20);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const std::string staged = ".frames.tmp" + std::to_string(pid) + "-0";
  ASSERT_TRUE(fs::is_directory(Path(staged)));
  // A live process's staged file: this test's own.
  const std::string live = ".x.png.tmp" + std::to_string(::getpid()) + "-0";
  Write(live, "staged");
  const RunResult r = Execute("render s.calls -o mine.png");
  EXPECT_EQ(r.status, 0);
  // The frames folder and mine.png, staged.
  EXPECT_EQ(r.err, "wd1024: removed 2 staged files that runs no longer running left in .\n");
  EXPECT_EQ(Files(), (std::set<std::string>{"s.calls", "long.calls", "mine.png", live}));
  EXPECT_TRUE(HoldsTheDrawing(ReadFile(Path("mine.png"))));
}

}  // namespace
}  // namespace wd::test
