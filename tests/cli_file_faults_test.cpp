// A failure at every file operation of a run: a full disk, an I/O error, an interrupted call, a
// short write, a refused rename, a failed flush. The run writes several outputs, one through a
// link, one with a second hard link, a folder of frames and standard output; after each failure
// its exit status and message must be right and the user's files byte for byte as before, or
// all new.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/cli/command_line.h"
#include "tools/output/file_ops.h"
#include "tools/output/file_output.h"

namespace wd::tools {
namespace {

namespace fs = std::filesystem;

enum class Op : uint8_t {
  Open,
  Write,
  Pwrite,
  Pread,
  Fsync,
  Syncfs,
  Ftruncate,
  Fallocate,
  Fchmod,
  Close,
  Rename,
  Link,
  Unlink,
  Mkdir,
  Rmdir
};
constexpr const char* kOpNames[] = {"open",   "write",     "pwrite",    "pread",  "fsync",
                                    "syncfs", "ftruncate", "fallocate", "fchmod", "close",
                                    "rename", "link",      "unlink",    "mkdir",  "rmdir"};

// How a call fails: with `err`, or (err 0) a write that takes half of what it is given.
struct Fault {
  const char* name;
  int err;
  std::vector<Op> ops;  // the calls it can hit; empty: every call
};

// Counts the calls, and fails the `failAt`-th of those the fault can hit.
class FaultyOps : public FileOps {
 public:
  FaultyOps(const Fault* fault, long failAt) : fault_(fault), failAt_(failAt) {}

  int Open(const char* path, int flags, mode_t mode) override {
    return Hit(Op::Open) ? Fail() : FileOps::Open(path, flags, mode);
  }
  ssize_t Write(int fd, const void* bytes, size_t size) override {
    if (!Hit(Op::Write)) return FileOps::Write(fd, bytes, size);
    return fault_->err != 0 ? Fail() : FileOps::Write(fd, bytes, Half(size));
  }
  ssize_t Pwrite(int fd, const void* bytes, size_t size, off_t at) override {
    if (!Hit(Op::Pwrite)) return FileOps::Pwrite(fd, bytes, size, at);
    return fault_->err != 0 ? Fail() : FileOps::Pwrite(fd, bytes, Half(size), at);
  }
  ssize_t Pread(int fd, void* bytes, size_t size, off_t at) override {
    return Hit(Op::Pread) ? Fail() : FileOps::Pread(fd, bytes, size, at);
  }
  // Flushes are counted, not made: the walk is about what the program does when one fails,
  // and a thousand runs of real flushes would take minutes.
  int Fsync(int) override { return Hit(Op::Fsync) ? Fail() : 0; }
  int Syncfs(int) override { return Hit(Op::Syncfs) ? Fail() : 0; }
  int Ftruncate(int fd, off_t size) override {
    return Hit(Op::Ftruncate) ? Fail() : FileOps::Ftruncate(fd, size);
  }
  int Fallocate(int fd, off_t size) override {
    return Hit(Op::Fallocate) ? Fail() : FileOps::Fallocate(fd, size);
  }
  int Fchmod(int fd, mode_t mode) override {
    return Hit(Op::Fchmod) ? Fail() : FileOps::Fchmod(fd, mode);
  }
  int Close(int fd) override {
    if (!Hit(Op::Close)) return FileOps::Close(fd);
    FileOps::Close(fd);  // as the system does: closed, whatever it says
    return Fail();
  }
  int Rename(const char* from, const char* to) override {
    return Hit(Op::Rename) ? Fail() : FileOps::Rename(from, to);
  }
  int Link(const char* from, const char* to) override {
    return Hit(Op::Link) ? Fail() : FileOps::Link(from, to);
  }
  int Unlink(const char* path) override { return Hit(Op::Unlink) ? Fail() : FileOps::Unlink(path); }
  int Mkdir(const char* path, mode_t mode) override {
    return Hit(Op::Mkdir) ? Fail() : FileOps::Mkdir(path, mode);
  }
  int Rmdir(const char* path) override { return Hit(Op::Rmdir) ? Fail() : FileOps::Rmdir(path); }

  long Calls() const { return calls_; }
  // The call that failed, if one did.
  std::optional<Op> Failed() const { return failed_; }

 private:
  bool Hit(Op op) {
    if (!fault_->ops.empty() &&
        std::find(fault_->ops.begin(), fault_->ops.end(), op) == fault_->ops.end())
      return false;
    if (calls_++ != failAt_) return false;
    failed_ = op;
    return true;
  }
  int Fail() {
    errno = fault_->err;
    return -1;
  }
  static size_t Half(size_t size) { return size > 1 ? size / 2 : size; }

  const Fault* fault_;
  long failAt_;
  long calls_ = 0;
  std::optional<Op> failed_;
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// A short stand-in for a file's bytes, for messages that stay readable.
std::string Digest(const std::string& bytes) {
  if (bytes.size() <= 24) return bytes;
  return std::to_string(bytes.size()) + " bytes #" +
         std::to_string(std::hash<std::string>{}(bytes));
}

// Every name under `dir` with what it holds: a file's bytes (digested) and its inode's link
// count, a link's text, "folder" for a folder.
using Tree = std::map<std::string, std::string>;
Tree Snapshot(const fs::path& dir) {
  Tree tree;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().lexically_relative(dir).string();
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    if (S_ISLNK(st.st_mode))
      tree[name] = "link to " + fs::read_symlink(e.path()).string();
    else if (S_ISDIR(st.st_mode))
      tree[name] = "folder";
    else
      tree[name] = std::to_string(st.st_nlink) + " links: " + Digest(ReadAll(e.path()));
  }
  return tree;
}

// What a failing unlink or rmdir may leave: a staged file or an old copy of this process, which
// the next run removes once this process has ended.
Tree WithoutOwnLeftovers(Tree tree) {
  const std::string own = std::to_string(::getpid()) + "-";
  for (auto it = tree.begin(); it != tree.end();) {
    const std::string base = fs::path(it->first).filename().string();
    const bool leftover = base.starts_with(".") && (base.find(".tmp" + own) != std::string::npos ||
                                                    base.find(".old" + own) != std::string::npos);
    const bool inLeftover = it->first.find("/.") != std::string::npos &&
                            it->first.find(".tmp" + own) != std::string::npos;
    it = leftover || inLeftover ? tree.erase(it) : std::next(it);
  }
  return tree;
}

constexpr const char* kScript =
    "OpenGraphics @c 1 @s\nSetClipWindow 0 0 1023 767\nSetColor 12\nLine 3 2 3 2\n"
    ".png a.png\n.png link.png\n.dump planes hl.dump\nLine 5 5 9 5\n.png new.png\n";

class FileFaults : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // In memory where the machine has a folder for it: the walk makes a thousand runs, each
    // of which replaces files, which a disk file system flushes as they are renamed.
    const fs::path shm = "/dev/shm";
    const fs::path tmp = ::access(shm.c_str(), W_OK) == 0 ? shm : fs::temp_directory_path();
    base_ = tmp / ("wd1024_faults_" + std::to_string(::getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_);
    dir_ = base_ / "work";
    ASSERT_EQ(::getcwd(cwd_, sizeof cwd_), cwd_);
  }
  void TearDown() override {
    (void)!::chdir(cwd_);
    fs::remove_all(base_);
  }

  // The user's files before the run: one to replace, one through a link, one with two names,
  // and (when the parameter says so) a folder of frames from a longer earlier run.
  void MakeFiles() {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "real");
    WriteAll(dir_ / "s.calls", kScript);
    WriteAll(dir_ / "a.png", "old a");
    WriteAll(dir_ / "real" / "target.png", "old target");
    fs::create_symlink("real/target.png", dir_ / "link.png");
    WriteAll(dir_ / "hl.dump", "old, two names");
    fs::create_hard_link(dir_ / "hl.dump", dir_ / "hl-too.dump");
    if (GetParam()) {
      fs::create_directory(dir_ / "frames");
      WriteAll(dir_ / "frames" / "keep.txt", "mine");
      for (int i = 1; i <= 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.png", i);
        WriteAll(dir_ / "frames" / name, "old frame");
      }
    }
  }

  struct Outcome {
    int status;
    std::string err;
    std::string out;    // what reached the standard output descriptor
    bool held = false;  // an interrupt came once every file was in place
  };
  // `asProgram`: the interrupts a completed run holds stay held, as the program then ends;
  // otherwise the test's own mask is put back.
  Outcome Run(FileOps* ops, bool asProgram = false) {
    EXPECT_EQ(::chdir(dir_.c_str()), 0);
    const std::string outPath = (base_ / "stdout").string();
    const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int saved = ::dup(STDOUT_FILENO);
    ::fflush(stdout);
    ::dup2(outFd, STDOUT_FILENO);
    ::close(outFd);
    std::vector<std::string> args = {"wd1024", "render", "-q",       "s.calls",
                                     "-o",     "-",      "--frames", "frames"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::ostringstream out, err;
    sigset_t mask;
    ::sigprocmask(SIG_SETMASK, nullptr, &mask);
    SetFileOps(ops);
    const int status = RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
    SetFileOps(nullptr);
    const bool held = InterruptHeldBack();
    if (!asProgram) ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    (void)!::chdir(cwd_);
    return {status, err.str(), ReadAll(outPath), held};
  }

  fs::path base_, dir_;
  char cwd_[4096];
};

TEST_P(FileFaults, EveryCallFailingLeavesTheFilesAsTheyWereOrAllNew) {
  MakeFiles();
  const Tree before = Snapshot(dir_);
  const Fault none{"none", 0, {Op::Open}};
  FaultyOps counting(&none, -1);
  const Outcome clean = Run(&counting);
  ASSERT_EQ(clean.status, 0) << clean.err;
  ASSERT_EQ(clean.err, "");
  const Tree after = Snapshot(dir_);
  ASSERT_NE(before, after);
  // The run did what it was for: every name new, the second hard link too, no stale frame.
  EXPECT_EQ(after.at("hl-too.dump"), after.at("hl.dump"));
  EXPECT_EQ(after.at("hl.dump").substr(0, 9), "2 links: ");
  EXPECT_NE(after.at("hl.dump"), before.at("hl.dump"));
  EXPECT_NE(after.at("real/target.png"), before.at("real/target.png"));
  EXPECT_EQ(after.at("link.png"), "link to real/target.png");
  EXPECT_EQ(after.count("frames/frame-0006.png"), 0u);
  EXPECT_EQ(after.count("frames/frame-0005.png"), 1u);
  if (GetParam()) EXPECT_EQ(after.at("frames/keep.txt"), "1 links: mine");
  ASSERT_GT(clean.out.size(), 8u);
  EXPECT_EQ(clean.out.substr(1, 3), "PNG");
  EXPECT_EQ(Digest(clean.out), Digest(ReadAll(dir_ / "new.png")));

  const Fault faults[] = {
      {"ENOSPC", ENOSPC, {}},
      {"EIO", EIO, {}},
      {"EINTR", EINTR, {}},
      {"a short write", 0, {Op::Write, Op::Pwrite}},
      {"a refused rename", EPERM, {Op::Rename}},
      {"a refused link", EMLINK, {Op::Link}},
      {"a failed flush", EIO, {Op::Fsync, Op::Syncfs}},
  };
  for (const Fault& fault : faults) {
    FaultyOps count(&fault, -1);
    MakeFiles();
    ASSERT_EQ(Run(&count).status, 0);
    ASSERT_GT(count.Calls(), 0) << fault.name;
    for (long at = 0; at < count.Calls(); ++at) {
      MakeFiles();
      FaultyOps ops(&fault, at);
      const Outcome o = Run(&ops, true);
      ASSERT_TRUE(ops.Failed()) << fault.name << " at " << at;
      const char* op = kOpNames[static_cast<int>(*ops.Failed())];
      SCOPED_TRACE(std::string(fault.name) + " at call " + std::to_string(at) + " (" + op + ")");
      const bool mayLeave = *ops.Failed() == Op::Unlink || *ops.Failed() == Op::Rmdir;
      // A close that fails once the file is on disk, or of a file only read, changes nothing.
      const bool harmless = mayLeave || *ops.Failed() == Op::Close;
      const Tree now = mayLeave ? WithoutOwnLeftovers(Snapshot(dir_)) : Snapshot(dir_);
      if (fault.err == EINTR || fault.err == 0) {
        // Gone through again: nothing is lost.
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(now, after);
        EXPECT_EQ(o.out, clean.out);
        continue;
      }
      if (o.status == 0) {
        // Only what comes after the last file is in place may fail without failing the run
        // (removing the old copies), or what loses nothing.
        EXPECT_TRUE(harmless) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(now, after);
        EXPECT_EQ(o.out, clean.out);
        continue;
      }
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(now, before);
      // One line, naming an output and saying why.
      const std::string why = std::string(": ") + std::strerror(fault.err) + "\n";
      EXPECT_TRUE(o.err.ends_with(why)) << o.err;
      EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
      bool named = false;
      for (const char* name : {"a.png", "link.png", "hl.dump", "new.png", "frames", "-:"})
        named |= o.err.find(name) != std::string::npos;
      EXPECT_TRUE(named) << o.err;
      // Standard output is written before any file changes: all of it or a part.
      EXPECT_TRUE(clean.out.starts_with(o.out));
    }
  }
}

// Sends the program a signal of its own just before the `at`-th call.
class SignallingOps : public FileOps {
 public:
  SignallingOps(int sig, long at) : sig_(sig), at_(at) {}
  int Open(const char* path, int flags, mode_t mode) override {
    Tick();
    return FileOps::Open(path, flags, mode);
  }
  ssize_t Write(int fd, const void* bytes, size_t size) override {
    Tick();
    return FileOps::Write(fd, bytes, size);
  }
  ssize_t Pwrite(int fd, const void* bytes, size_t size, off_t at) override {
    Tick();
    return FileOps::Pwrite(fd, bytes, size, at);
  }
  int Fsync(int) override {
    Tick();
    return 0;
  }
  int Syncfs(int) override {
    Tick();
    return 0;
  }
  int Close(int fd) override {
    Tick();
    return FileOps::Close(fd);
  }
  int Rename(const char* from, const char* to) override {
    Tick();
    return FileOps::Rename(from, to);
  }
  int Link(const char* from, const char* to) override {
    Tick();
    return FileOps::Link(from, to);
  }
  int Unlink(const char* path) override {
    Tick();
    return FileOps::Unlink(path);
  }
  long Calls() const { return calls_; }

 private:
  void Tick() {
    if (calls_++ == at_) ::kill(::getpid(), sig_);
  }
  int sig_;
  long at_;
  long calls_ = 0;
};

// An interrupt at any point of a run, the commit's renames and rewrites included: the run ends
// as interrupted with every file as it was, or (once every file is in place) with status 0 and
// every file new. Never interrupted with the files changed.
TEST_P(FileFaults, AnInterruptAtAnyCallChangesAllOrNothing) {
  MakeFiles();
  const Tree before = Snapshot(dir_);
  SignallingOps counting(SIGTERM, -1);
  ASSERT_EQ(Run(&counting).status, 0);
  const Tree after = Snapshot(dir_);
  bool someInterrupted = false, someHeld = false;
  for (long at = 0; at < counting.Calls(); ++at) {
    SCOPED_TRACE("SIGTERM before call " + std::to_string(at));
    MakeFiles();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // As a program starts: nothing blocked (a run of this process may have left its
      // interrupts held).
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      InstallOutputCleanup();
      SignallingOps ops(SIGTERM, at);
      const Outcome o = Run(&ops, true);
      // 3: complete, with the interrupt held back to the end (as the program then says).
      ::_exit(o.status == 0 && o.held ? 3 : o.status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
      EXPECT_EQ(Snapshot(dir_), before);
      someInterrupted = true;
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3) << WEXITSTATUS(status);
      EXPECT_EQ(Snapshot(dir_), after);
      someHeld |= WEXITSTATUS(status) == 3;
    }
  }
  EXPECT_TRUE(someInterrupted);
  EXPECT_TRUE(someHeld);
}

// A signal the program was started with ignored interrupts nothing, in the commit neither.
TEST_P(FileFaults, AnIgnoredSignalAtAnyCallChangesNothingOfTheRun) {
  MakeFiles();
  SignallingOps counting(SIGTERM, -1);
  ASSERT_EQ(Run(&counting).status, 0);
  const Tree after = Snapshot(dir_);
  for (long at = 0; at < counting.Calls(); ++at) {
    SCOPED_TRACE("SIGTERM, ignored, before call " + std::to_string(at));
    MakeFiles();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::signal(SIGTERM, SIG_IGN);
      InstallOutputCleanup();
      SignallingOps ops(SIGTERM, at);
      ::_exit(Run(&ops, true).status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Snapshot(dir_), after);
  }
}

INSTANTIATE_TEST_SUITE_P(FramesFolder, FileFaults, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Existing" : "New"; });

}  // namespace
}  // namespace wd::tools
